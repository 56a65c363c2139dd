// Many threads dithering at once: each gets the same bytes as a call made alone,
// and each thread's status word records only its own calls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "exports_support.h"

namespace {

// All threads share the source blocks and the job list, and only read the list. Results are
// compared inside the threads, but failures are only counted there and asserted after the join.
TEST(DitherThreads, ConcurrentCallsAreIndependent) {
  const auto& variants = dithertest::AllVariants();
  std::vector<rxtest::Image> sources;
  for (uint32_t i = 0; i < 4; ++i)
    sources.push_back(rxtest::RandomImage(int(37 + 5 * i), int(19 + i), i % 2 ? 8 : 24, 900 + i));
  std::vector<HGLOBAL> blocks;
  for (const auto& s : sources) blocks.push_back(rxtest::MakeDib(s));

  // Expected results, one per (variant, source, bits), computed up front.
  struct Job {
    const dithertest::ExportVariant* variant;
    size_t source;
    int bits;
    std::vector<uint8_t> expected;
  };
  std::vector<Job> jobs;
  // Only target depths below the source's become jobs, so an 8-bit source gets no 8-bit job.
  for (const auto& v : variants)
    for (size_t s = 0; s < sources.size(); ++s)
      for (int bits : v.acceptedBits)
        if (bits < sources[s].bits)
          jobs.push_back({&v, s, bits, dithertest::Expected(v, sources[s], bits)});

  const int threads = 8;
  std::atomic<int> mismatches{0}, statusErrors{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t k = 0; k < jobs.size(); ++k) {
        // Each thread visits every job once, but starts 7 jobs after the previous thread, so
        // different variants and sources overlap in time.
        const Job& job = jobs[(k + size_t(t) * 7) % jobs.size()];
        // Odd threads interleave a refused call: its 8 must not reach the others.
        if (t % 2) {
          job.variant->call(nullptr, job.bits);
          if (dithertest::FilterStatus() != 8) ++statusErrors;
        }
        HGLOBAL result = job.variant->call(blocks[job.source], job.bits);
        // On odd threads this follows a refusal, so reading 0 also shows that a successful call
        // replaces the 8.
        if (dithertest::FilterStatus() != 0) ++statusErrors;
        if (!result) {
          ++mismatches;
          continue;
        }
        if (rxtest::BlockBytes(result) != job.expected) ++mismatches;
        GlobalFree(result);
      }
    });
  // Joining comes first because the threads use the jobs, blocks and counters by reference.
  for (auto& th : pool) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(statusErrors.load(), 0);
  for (HGLOBAL b : blocks) {
    // Every call on a shared block must have released its locks, whatever the interleaving.
    EXPECT_EQ(rxtest::LockCountOf(b), 0u);
    GlobalFree(b);
  }
}

TEST(DitherThreads, OrderedDitherConcurrently) {
  std::vector<rxtest::Image> sources;
  for (uint32_t i = 0; i < 3; ++i) sources.push_back(rxtest::RandomImage(int(29 + i), 23, 8, 50 + i));
  std::vector<HGLOBAL> blocks;
  for (const auto& s : sources) blocks.push_back(rxtest::MakeDib(s));
  std::vector<std::vector<uint8_t>> expected;
  // Stored as source * 7 + type, which the threads undo by division and remainder: job 16 is
  // source 2, type 2.
  for (size_t s = 0; s < sources.size(); ++s)
    for (int type = 0; type < 7; ++type) expected.push_back(dithertest::ExpectedOrdered(sources[s], type));

  std::atomic<int> mismatches{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < 6; ++t)
    pool.emplace_back([&, t] {
      for (int k = 0; k < 21; ++k) {
        // The six threads start at jobs 0, 5, 10, 15, 20 and 4, and each covers all 21.
        const int job = (k + 5 * t) % 21;
        HGLOBAL result = DitherOrdered(blocks[size_t(job / 7)], job % 7);
        if (!result || rxtest::BlockBytes(result) != expected[size_t(job)]) ++mismatches;
        if (result) GlobalFree(result);
      }
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  for (HGLOBAL b : blocks) GlobalFree(b);
}

}  // namespace
