// The pieces of the row pipeline on their own: the window's schedule over the
// ring, the row engine contract (what each engine writes into which cells, with
// 16-bit wrap-around), the finishing step's division, and the grey values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "filter/accumulator_ring.h"
#include "filter/builtin_kernels.h"
#include "filter/divisor.h"
#include "filter/interleaved_pixels.h"
#include "filter/kernel_matrix.h"
#include "filter/pixel_grey.h"
#include "filter/row_engines.h"
#include "level_scope.h"
#include "reference.h"

namespace rx::filter {
namespace {

// ---- Window schedule ---------------------------------------------------------------

// The Part's own example for size 5, entry by entry (ring row numbers).
TEST(RowWindow, ScheduleOfSizeFive) {
  std::vector<uint8_t> block(AccumulatorRing::BlockBytes(5, 3));
  const AccumulatorRing ring(block.data(), 5, 3);
  auto rowOf = [&](const int16_t* p) {
    for (int i = 0; i < 5; ++i)
      if (p == ring.Row(i)) return i;
    return -1;
  };
  const std::vector<std::vector<int>> expected = {
      {4, 4, 4, 4, 0},  // y = -2: scratch (R4) below the newest R0
      {4, 4, 4, 0, 1},  // y = -1
      {4, 4, 0, 1, 2},  // y = 0
      {4, 0, 1, 2, 3},  // y = 1
      {0, 1, 2, 3, 4},  // y = 2: rotation; the scratch row becomes the newest
      {1, 2, 3, 4, 0},  // y = 3: R0, finished at y = 2, comes round again
      {2, 3, 4, 0, 1},
  };
  RowWindow window;
  for (int y = -2; y <= 4; ++y) {
    window.Step(y, ring);
    std::vector<int> rows;
    for (int k = 0; k < 5; ++k) rows.push_back(rowOf(window.entry[k]));
    EXPECT_EQ(rows, expected[static_cast<size_t>(y + 2)]) << "step " << y;
  }
}

// For every size: at step y entry k serves output row y - h + k, which is ring
// row (y - h + k) mod size, or the scratch row for rows above the image.
TEST(RowWindow, EveryEntryServesItsOutputRow) {
  for (int size : {3, 5, 7}) {
    std::vector<uint8_t> block(AccumulatorRing::BlockBytes(size, 2));
    const AccumulatorRing ring(block.data(), size, 2);
    const int h = size / 2;
    RowWindow window;
    for (int y = -h; y < 60; ++y) {
      window.Step(y, ring);
      for (int k = 0; k < size; ++k) {
        const int outputRow = y - h + k;
        const int16_t* want = outputRow < 0 ? ring.Row(size - 1) : ring.Row(outputRow % size);
        ASSERT_EQ(window.entry[k], want) << "size " << size << ", step " << y << ", entry " << k;
      }
    }
  }
}

// ---- Row engine contract --------------------------------------------------------------
// At every level: each level has its own build of every engine.

struct EngineUnderTest {
  const char* name;
  int size;
  KernelMatrix kernel;
  std::function<void(const uint8_t*, uint32_t, int64_t, const RowWindow&)> run;
};

std::vector<EngineUnderTest> Engines() {
  std::vector<EngineUnderTest> engines;
  std::mt19937 rng(5);
  for (int size : {3, 5, 7}) {
    // Any coefficients in range: the contract holds for wrapped cells too.
    KernelMatrix k;
    for (int a = 0; a < size; ++a)
      for (int b = 0; b < size; ++b) k.k[a][b] = static_cast<int16_t>(int(rng() % 255) - 127);
    // Kernel row 0 equal to the newest row, row 1 zero: the shortcuts.
    KernelMatrix shortcuts = k;
    for (int b = 0; b < size; ++b) shortcuts.k[0][b] = k.k[size - 1][b], shortcuts.k[1][b] = 0;
    for (const KernelMatrix& kernel : {k, shortcuts})
      engines.push_back({"general", size, kernel,
                         [size, kernel](const uint8_t* row, uint32_t mode, int64_t w,
                                        const RowWindow& window) {
                           GeneralKernelEngine(row, mode, w, window, size, kernel, 1);
                         }});
  }
  for (const BuiltinKernel& b : kBuiltinKernels) {
    KernelMatrix kernel;
    for (int a = 0; a < b.size; ++a)
      for (int c = 0; c < b.size; ++c) kernel.k[a][c] = b.k[a][c];
    engines.push_back({"built-in", b.size, kernel,
                       [b](const uint8_t* row, uint32_t mode, int64_t w, const RowWindow& window) {
                         BuiltinKernelEngine(b.kind, row, mode, w, window, b.size);
                       }});
  }
  return engines;
}

// What the contract says one source row adds into kernel row a's target t,
// scattered pixel by pixel as it describes: each pixel's product into the
// targets it reaches, pixel 0 and pixel W - 1 also adding, in one product, the
// coefficients of the columns beyond their edge.
std::vector<uint16_t> ScatteredContributions(const KernelMatrix& k, int size, int a,
                                             const std::vector<int>& grey) {
  const int w = static_cast<int>(grey.size()), h = size / 2;
  std::vector<uint16_t> cells(static_cast<size_t>(w), 0);
  auto add = [&](int t, int coefficientSum, int g) {
    cells[static_cast<size_t>(t)] =
        static_cast<uint16_t>(cells[static_cast<size_t>(t)] + uint16_t(int16_t(coefficientSum) * g));
  };
  for (int x = 0; x < w; ++x)
    for (int b = 0; b < size; ++b)
      if (int t = x - h + b; t >= 0 && t < w) add(t, k.k[a][b], grey[static_cast<size_t>(x)]);
  for (int t = 0; t < std::min(h, w); ++t) {  // columns left of the image
    int sum = 0;
    for (int b = t + h + 1; b < size; ++b) sum += k.k[a][b];
    add(t, sum, grey[0]);
  }
  for (int t = std::max(w - h, 0); t < w; ++t) {  // columns right of it
    int sum = 0;
    for (int b = 0; b <= t + h - w; ++b) sum += k.k[a][b];
    add(t, sum, grey[static_cast<size_t>(w - 1)]);
  }
  return cells;
}

TEST(RowEngines, FulfilTheContract) {
  rxtest::ForEachLevel([&](rxtest::Level) {
    std::mt19937 rng(9);
    for (const EngineUnderTest& e : Engines()) {
      const int size = e.size, h = size / 2;
      for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 40}) {
        for (uint32_t mode : {0u, 1u}) {
          SCOPED_TRACE(testing::Message()
                       << e.name << " " << size << ", width " << w << ", mode " << mode);
          std::vector<uint8_t> row(static_cast<size_t>(3 * w));
          for (auto& b : row) b = static_cast<uint8_t>(rng());
          std::vector<int> grey;
          for (int x = 0; x < w; ++x)
            grey.push_back(filter_ref::Grey(row[3 * x], row[3 * x + 1], row[3 * x + 2], mode));

          // Cells start near the 16-bit limits, so additions wrap.
          std::vector<uint8_t> block(AccumulatorRing::BlockBytes(size, w));
          for (auto& b : block) b = static_cast<uint8_t>(rng() | 0x70);
          const std::vector<uint8_t> before = block;
          const AccumulatorRing ring(block.data(), size, w);
          RowWindow window;
          for (int y = -h; y <= h + 1; ++y) window.Step(y, ring);  // all entries distinct
          e.run(row.data(), mode, w, window);

          auto cell = [](const std::vector<uint8_t>& bytes, const AccumulatorRing& r,
                         const int16_t* entry, int i) {
            const size_t offset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(entry + i) -
                                                      reinterpret_cast<const uint8_t*>(r.Row(0)));
            return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
          };
          for (int k = 0; k < size; ++k) {
            const std::vector<uint16_t> add = ScatteredContributions(e.kernel, size, k, grey);
            for (int t = 0; t < w; ++t) {
              const uint16_t old = cell(before, ring, window.entry[k], t);
              const uint16_t want = k == size - 1 ? add[static_cast<size_t>(t)]
                                                  : uint16_t(old + add[static_cast<size_t>(t)]);
              ASSERT_EQ(cell(block, ring, window.entry[k], t), want)
                  << "entry " << k << " cell " << t;
              // Grey halves: entry h receives the row's greys, the others keep theirs.
              const uint16_t greyCell = cell(block, ring, window.entry[k], w + t);
              if (k == h)
                ASSERT_EQ(greyCell, grey[static_cast<size_t>(t)]) << "grey of pixel " << t;
              else
                ASSERT_EQ(greyCell, cell(before, ring, window.entry[k], w + t)) << "entry " << k;
            }
          }
        }
      }
    }
  });
}

// At the first step every entry but the newest is the scratch row: the newest
// still receives exactly its stored sums, and no other ring row is touched.
TEST(RowEngines, FirstStepStoresTheNewestRow) {
  rxtest::ForEachLevel([&](rxtest::Level) {
    std::mt19937 rng(10);
    for (const EngineUnderTest& e : Engines()) {
      const int size = e.size, w = 10;
      SCOPED_TRACE(testing::Message() << e.name << " " << size);
      std::vector<uint8_t> row(3 * w);
      for (auto& b : row) b = static_cast<uint8_t>(rng());
      std::vector<int> grey;
      for (int x = 0; x < w; ++x)
        grey.push_back((row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3);
      std::vector<uint8_t> block(AccumulatorRing::BlockBytes(size, w));
      for (auto& b : block) b = static_cast<uint8_t>(rng());
      const std::vector<uint8_t> before = block;
      const AccumulatorRing ring(block.data(), size, w);
      RowWindow window;
      window.Step(-(size / 2), ring);
      e.run(row.data(), 0, w, window);
      const std::vector<uint16_t> stored = ScatteredContributions(e.kernel, size, size - 1, grey);
      const auto* newest = reinterpret_cast<const uint16_t*>(ring.Row(0));
      for (int t = 0; t < w; ++t) ASSERT_EQ(newest[t], stored[static_cast<size_t>(t)]);
      const size_t rowBytes = 4 * w;
      // Rows 1 … size-2 are in no window entry yet.
      for (size_t i = rowBytes; i < (size - 1) * rowBytes; ++i) ASSERT_EQ(block[i], before[i]);
    }
  });
}

// ---- Finishing step ---------------------------------------------------------------

// Every divisor when asked for (RX_FULL_SWEEP; about 20 s), else a seeded sample.
bool FullSweep() { return std::getenv("RX_FULL_SWEEP") != nullptr; }

// Every 16-bit sum against the rounding rule: shifts round toward minus
// infinity, every other divisor truncates. All divisors 1 … 1024, the extremes,
// and beyond 1024 every divisor in a full sweep, else a seeded sample.
TEST(FinishingStep, DivisionOfEverySum) {
  std::vector<int> divisors = {-32768, 32767, 32768 - 2, 16384, 4096, 1025};
  for (int d = 1; d <= 1024; ++d) divisors.push_back(d);
  if (FullSweep()) {
    for (int d = 1025; d < 32767; d += 1) divisors.push_back(d);
  } else {
    std::mt19937 rng(12);
    for (int i = 0; i < 300; ++i) divisors.push_back(1025 + int(rng() % 31742));
  }
  for (int d : divisors) {
    const Divisor divisor(static_cast<int16_t>(d));
    for (int s = -32768; s <= 32767; ++s) {
      const int want = static_cast<int16_t>(filter_ref::Divide(s, d));
      const int got = divisor.Apply(static_cast<int16_t>(s));
      if (got != want) FAIL() << s << " / " << d << " gave " << got << ", expected " << want;
    }
  }
}

// ---- Grey values ----------------------------------------------------------------

TEST(PixelGrey, WeightedAndPlainGreysOfARow) {
  EXPECT_EQ(PixelGrey(0, 0, 255, 1), 78);
  EXPECT_EQ(PixelGrey(255, 0, 0, 1), 29);
  EXPECT_EQ(PixelGrey(0, 255, 0, 1), 147);
  EXPECT_EQ(PixelGrey(255, 255, 255, 1), 255);
  for (uint32_t mode : {0u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(PixelGrey(0, 255, 0, mode), 85);
  std::mt19937 rng(13);
  std::vector<uint8_t> row(3 * 1001);
  for (auto& b : row) b = static_cast<uint8_t>(rng());
  for (uint32_t mode : {0u, 1u}) {
    std::vector<uint16_t> grey(1001);
    GreyRow(row.data(), 1001, mode, grey.data());
    for (size_t x = 0; x < grey.size(); ++x)
      ASSERT_EQ(grey[x], filter_ref::Grey(row[3 * x], row[3 * x + 1], row[3 * x + 2], mode));
  }
}

}  // namespace
}  // namespace rx::filter
