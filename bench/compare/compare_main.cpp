// The comparison program: registers every case of every job on every subject
// (the generated 4096 x 4096 picture, then each sample photograph), and writes
// the rows of the comparison table into the run's context, so that the
// formatter (ci/bench_table.awk) needs nothing but the JSON output.
//
// Every benchmark measures the CPU time of the whole process: a peer's work may
// run on a helper thread of its own, which a clock of the calling thread would
// miss, and unlike wall time it does not count the time other programs on a
// shared machine take the core away. Each peer is held to one thread by its
// start-up hook, so the figure is one thread's work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compare/cases.h"

namespace rxbench {
namespace {

// One line of the table. `ours` names the library's case ("job/impl"); `peers`
// names the job whose peer cases stand beside it; the goal is a ratio limit on
// ours / best peer, or on ours / `reference` when that names one of our cases
// (`against` says which in the table).
struct Row {
  const char* group;
  std::string title;
  std::string ours;
  std::string peers;
  double goal;
  std::string reference = {};
  std::string against = {};
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const char* floor = "Floor";
  rows.push_back({floor, "copy into memory that exists (memcpy)", "copy/plain", "", 0, ""});
  rows.push_back({floor, "copy into a new block", "copy.new/plain", "", 0, ""});
  rows.push_back({floor, "256-entry lookup pass", "lookup/plain", "lookup", 0, ""});
  rows.push_back({floor, "256-entry lookup into a new block", "lookup.new/plain", "", 0, ""});

  struct Model {
    const char* key;
    const char* name;
    bool back;
    double goal;
  };
  const Model models[] = {
      {"hsv", "HSV", true, 1.0},
      {"hsi", "HSI", true, 1.0},
      {"lab", "LAB", true, 1.0},
      {"xyz", "XYZ", true, 1.0},
      {"yuv", "YUV", true, 1.0},
      {"yiq", "YIQ", true, 1.0},
      {"cmy", "CMY", true, 1.0},
      {"cmyk", "CMYK", true, 1.0},
      {"cmyk.ucr", "CMYK with black generation and under-colour removal", false, 0}};
  const char* image = "Image colour-space conversion (ConvertDIBColorSpace)";
  const char* buffer = "Buffer conversion (ConvertColorSpace) and the per-pixel exports in a loop";
  for (const Model& m : models) {
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    rows.push_back({image, std::string("RGB → ") + m.name, to + "/ours", to, m.goal, ""});
    if (m.back)
      rows.push_back({image, std::string(m.name) + " → RGB", back + "/ours", back, m.goal, ""});
  }
  for (const Model& m : models) {
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    rows.push_back({buffer, std::string("RGB → ") + m.name + ", ConvertColorSpace",
                    to + "/ours.buffer", to, m.goal, ""});
    if (!m.back) continue;
    rows.push_back({buffer, std::string("RGB → ") + m.name + ", per-pixel export",
                    to + "/ours.pixel", to, 0, ""});
    rows.push_back({buffer, std::string(m.name) + " → RGB, ConvertColorSpace",
                    back + "/ours.buffer", back, m.goal, ""});
    rows.push_back({buffer, std::string(m.name) + " → RGB, per-pixel export", back + "/ours.pixel",
                    back, 0, ""});
  }

  const char* channels = "Channel split and merge";
  rows.push_back({channels, "split into R, G, B images", "split/ours", "split", 0, ""});
  rows.push_back({channels, "merge R, G, B images", "merge/ours", "merge", 0, ""});
  rows.push_back({channels, "split into H, S, V images", "split.hsv/ours", "", 0, ""});
  rows.push_back({channels, "merge H, S, V images", "merge.hsv/ours", "", 0, ""});

  const char* adjust = "Colour adjustments";
  rows.push_back({adjust, "gamma (a table per channel)", "gamma/ours", "gamma", 1.0, ""});
  rows.push_back({adjust, "brightness and contrast (one table)", "brightness-contrast/ours",
                  "brightness-contrast", 1.0, ""});
  rows.push_back({adjust, "desaturate (an HSI round trip per pixel)", "desaturate/ours",
                  "desaturate", 3.0, ""});
  rows.push_back({adjust, "hue and saturation", "hue-saturation/ours", "hue-saturation", 1.0, ""});
  rows.push_back({adjust, "CMYK levels", "cmyk-levels/ours", "", 0, ""});
  rows.push_back({adjust, "replace colour", "replace-colour/ours", "", 0, ""});

  const char* filter = "Convolution filters (grey convolution, three channels shifted; new block)";
  struct Filter {
    const char* job;
    const char* name;
    double goal;
  };
  const Filter compared[] = {{"blur3", "3 × 3 blur", 1.0},
                             {"sharpen3", "3 × 3 sharpen", 1.0},
                             {"user5", "5 × 5 caller kernel", 1.0},
                             {"user7", "7 × 7 caller kernel", 1.0},
                             {"average7", "7 × 7 average", 0}};
  for (const Filter& f : compared) {
    rows.push_back({filter, std::string(f.name) + ", peers on 3 channels",
                    std::string(f.job) + "/ours", f.job, f.goal, ""});
    rows.push_back({filter, std::string(f.name) + ", peers on one grey channel",
                    std::string(f.job) + "/ours", std::string(f.job) + ".grey", 0, ""});
  }
  const Filter alone[] = {
      {"user3", "3 × 3 caller kernel", 0},        {"average3", "3 × 3 average", 0},
      {"average5", "5 × 5 average", 0},           {"blur5", "5 × 5 blur", 0},
      {"sharpen5", "5 × 5 sharpen", 0},           {"sharpen-more3", "3 × 3 sharpen more", 0},
      {"sharpen-more5", "5 × 5 sharpen more", 0}, {"file3", "3 × 3 kernel file", 0},
      {"file5", "5 × 5 kernel file", 0}};
  for (const Filter& f : alone)
    rows.push_back({filter, f.name, std::string(f.job) + "/ours", "", 0, ""});

  const char* dither = "Dithering";
  rows.push_back({dither, "Floyd–Steinberg to 1 bit from 24 bits", "fs1/ours", "fs1", 0.5, ""});
  rows.push_back(
      {dither, "Floyd–Steinberg to 1 bit from 8-bit grey", "fs1.grey/ours", "fs1.grey", 0.5, ""});
  rows.push_back({dither, "ordered (Bayer 8 × 8) to 1 bit", "ordered/ours", "ordered", 2.0, ""});
  rows.push_back({dither, "Floyd–Steinberg to 4 bits (8 fixed colours), peers quantise to 16",
                  "fs4/ours", "fs4", 0.5, ""});
  rows.push_back({dither, "Floyd–Steinberg to 4 bits, peers remap to the same 8 colours",
                  "fs4/ours", "fs4.remap", 0, ""});
  rows.push_back({dither, "Floyd–Steinberg to 8 bits (fixed 3-3-2), peers quantise to 256",
                  "fs8/ours", "fs8", 0.5, ""});
  rows.push_back({dither, "Floyd–Steinberg to 8 bits, peers remap to the same 3-3-2 palette",
                  "fs8/ours", "fs8.remap", 0, ""});
  const std::pair<const char*, const char*> schemes[] = {{"jjn", "Jarvis–Judice–Ninke"},
                                                         {"stucki", "Stucki"},
                                                         {"burkes", "Burkes"},
                                                         {"sierra", "Sierra (two-row)"},
                                                         {"sa", "Stevenson–Arce"}};
  const auto depth = [](int bits) {
    return " to " + std::to_string(bits) + (bits == 1 ? " bit" : " bits");
  };
  for (int bits : {1, 4, 8})
    for (const auto& [job, name] : schemes)
      rows.push_back({dither, name + depth(bits), job + std::to_string(bits) + "/ours", "", 2.0,
                      "fs" + std::to_string(bits) + "/ours", "our Floyd–Steinberg" + depth(bits)});
  const std::pair<const char*, const char*> others[] = {
      {"fs-acc", "Floyd–Steinberg, accumulate"},
      {"jjn-acc", "Jarvis–Judice–Ninke, accumulate"},
      {"sharp", "sharp window"},
      {"smooth", "smooth window"}};
  for (int bits : {1, 4})
    for (const auto& [job, name] : others)
      rows.push_back({dither, name + depth(bits), job + std::to_string(bits) + "/ours", "", 0, ""});
  return rows;
}

std::string JobOf(const std::string& key) { return key.substr(0, key.find('/')); }

// Jobs in table order first, then any job no row names, so that the cases of a
// job run together and the subject's kept inputs can be dropped between jobs.
std::vector<std::string> JobOrder(const std::vector<Row>& rows) {
  std::vector<std::string> order;
  std::set<std::string> seen;
  const auto add = [&](const std::string& job) {
    if (!job.empty() && seen.insert(job).second) order.push_back(job);
  };
  for (const Row& row : rows) {
    add(JobOf(row.ours));
    add(row.peers);
  }
  for (const Case& c : AllCases()) add(c.job);
  return order;
}

// The photographs first, then the generated picture: a library's one-time set-up
// (tables built at first use) then falls into the photographs' warm-up runs and
// not into the few iterations that the large picture gets.
std::vector<std::unique_ptr<Subject>> MakeSubjects() {
  std::vector<std::unique_ptr<Subject>> subjects;
  for (const std::string& path : SamplePhotoPaths()) {
    try {
      subjects.push_back(std::make_unique<Subject>(StemOf(path), LoadPng(path)));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "skipping a photograph: %s\n", e.what());
    }
  }
  subjects.push_back(
      std::make_unique<Subject>("generated", PhotoLike(kPhotoSide, kPhotoSide, kPhotoSeed)));
  return subjects;
}

std::string Describe(const Row& row) {
  char goal[32];
  std::snprintf(goal, sizeof goal, "%g", row.goal);
  return std::string(row.group) + "|" + row.title + "|" + row.ours + "|" + row.peers + "|" + goal +
         "|" + row.reference + "|" + row.against;
}

}  // namespace
}  // namespace rxbench

int main(int argc, char** argv) {
  using namespace rxbench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const Peer& peer : AllPeers()) {
    benchmark::AddCustomContext("peer." + peer.name, peer.start(argv[0]));
  }
  const std::vector<Row> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "row.%03zu", i);
    benchmark::AddCustomContext(key, Describe(rows[i]));
  }

  // Repetitions of the large picture's runs (RX_BENCH_REPETITIONS, default 1): the
  // report keeps the fastest, which on a shared machine is the one least
  // disturbed by other work. ImageMagick's runs, an order of magnitude slower
  // and far from any ratio that is close, run once.
  const char* repetitions = std::getenv("RX_BENCH_REPETITIONS");
  const int large = repetitions != nullptr ? std::max(1, std::atoi(repetitions)) : 1;

  std::vector<std::unique_ptr<Subject>> subjects = MakeSubjects();
  const std::vector<std::string> jobs = JobOrder(rows);
  for (auto& subject : subjects) {
    Subject* s = subject.get();
    for (const std::string& job : jobs) {
      for (const Case& c : AllCases()) {
        if (c.job != job) continue;
        const std::string name = c.job + "/" + c.impl + "/" + s->name();
        const auto run = [&c, s](benchmark::State& state) {
          s->BeginJob(c.job);
          // Made once per subject, outside any timed loop.
          s->Dib24();
          s->Dib8();
          c.body(state, *s);
          state.SetLabel(c.note);
          ReportPixels(state, s->pixels());
        };
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), run);
        b->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
        if (s->name() != "generated") b->MinWarmUpTime(0.02);
        if (s->name() == "generated" && large > 1 && c.impl != "magick") b->Repetitions(large);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
