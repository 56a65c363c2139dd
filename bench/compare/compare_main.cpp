// The comparison program: for every line of the table, on every subject (the
// sample photographs, then the generated 4096 x 4096 picture), the library's
// call and each peer's call are made alternately, one by one, in this process,
// and each line reports the medians of those rounds: ours, the peer's, and the
// median of the per-round ratios. This machine's core speed swings by tens of
// per cent within seconds, so only calls made side by side can be compared;
// figures measured minutes apart cannot.
//
// Each measurement is one Google Benchmark run of a single iteration that does
// the alternation itself and reports its medians as counters; the rows of the
// table go into the run's context, so that the formatter (ci/bench_table.awk)
// needs nothing but the JSON output. Names:
//   <ours job>/<ours impl>/vs/<peer job>/<peer impl>/<subject>   a pair
//   <ours job>/<ours impl>/alone/<subject>                       ours with no peer
//   sweep.NNN/<job>/<impl>                                       one call at several sizes
//
// Times are the CPU time of the whole process: a peer's work may run on a helper
// thread of its own, which a clock of the calling thread would miss, and unlike
// wall time it does not count the time other programs on a shared machine take
// the core away. Each peer is held to one thread by its start-up hook.
//
// With RX_BENCH_WRITE_SUBJECTS=<folder> the program writes every subject as a
// binary PPM (colour) and PGM (its grey levels) into the folder and exits, so
// that a comparison in another language measures the same pixels.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compare/cases.h"

namespace rxbench {
namespace {

// One line of the table. `ours` names the library's case ("job/impl"); `peers`
// names the job whose peer cases stand beside it; the goal is a ratio limit on
// ours / best peer, or on ours / `reference` when that names one of our cases
// (`against` says which in the table). `tag` names the goal of the list in the
// report that the line belongs to.
struct Row {
  const char* group;
  std::string title;
  std::string ours;
  std::string peers;
  double goal;
  std::string reference = {};
  std::string against = {};
  std::string tag = {};
};

// The goals the report checks, by tag.
const std::pair<const char*, const char*> kGoals[] = {
    {"family",
     "Every family ≤ 0.8 × the best peer's same job; YUV and YIQ both ways, CMY and HSV → RGB "
     "≤ 0.8 × OpenCV, brightness and contrast ≤ 1.0 × `convertTo`, 3 × 3 blur ≤ 1.0 × OpenCV's "
     "3-channel GaussianBlur and ≤ 0.5 × the fair pipeline"},
    {"floor",
     "Cheap whole-image operations (CMY, YUV, YIQ, XYZ, gamma, brightness and contrast) ≤ 1.5 × "
     "our own copy into a new block, at 4096²"},
    {"pillow", "Floyd–Steinberg to 1 bit ≤ 0.3 × Pillow on the same grey input"},
    {"flat", "ns per pixel flat (within 20 %) from 256² to 8192²"},
    {"threads",
     "3 threads on 3 cores give ≥ 2.7 × one thread's calls per second at 16 × 16, 256² and "
     "4096², and a 1 × 1 call costs ≤ 100 ns plus its kernel"},
    {"own", "Every other error diffusion ≤ 2 × our own Floyd–Steinberg at the same depth"},
};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const char* floor = "Floor";
  rows.push_back({floor, "copy into memory that exists (memcpy)", "copy/plain", "", 0});
  rows.push_back({floor, "copy into a new block", "copy.new/plain", "", 0});
  rows.push_back({floor, "256-entry lookup pass", "lookup/plain", "lookup", 0});
  rows.push_back({floor, "256-entry lookup into a new block", "lookup.new/plain", "", 0});

  struct Model {
    const char* key;
    const char* name;
    bool back;
    bool cheap;  // a whole-image pass whose goal is the new-block floor
  };
  const Model models[] = {{"hsv", "HSV", true, false},
                          {"hsi", "HSI", true, false},
                          {"lab", "LAB", true, false},
                          {"xyz", "XYZ", true, true},
                          {"yuv", "YUV", true, true},
                          {"yiq", "YIQ", true, true},
                          {"cmy", "CMY", true, true},
                          {"cmyk", "CMYK", true, false},
                          {"cmyk.ucr", "CMYK with black generation and under-colour removal",
                           false, false}};
  const char* image = "Image colour-space conversion (ConvertDIBColorSpace)";
  const char* buffer = "Buffer conversion (ConvertColorSpace) and the per-pixel exports in a loop";
  const char* cheap = "Cheap whole-image operations against our copy into a new block";
  const std::string floorCase = "copy.new/plain", floorName = "our copy into a new block";
  for (const Model& m : models) {
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    const double goal = m.back ? 0.8 : 0;
    rows.push_back({image, std::string("RGB → ") + m.name, to + "/ours", to, goal, "", "",
                    goal > 0 ? "family" : ""});
    if (m.back)
      rows.push_back({image, std::string(m.name) + " → RGB", back + "/ours", back, goal, "", "",
                      "family"});
  }
  for (const Model& m : models) {
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    rows.push_back({buffer, std::string("RGB → ") + m.name + ", ConvertColorSpace",
                    to + "/ours.buffer", to, 0});
    if (!m.back) continue;
    rows.push_back(
        {buffer, std::string("RGB → ") + m.name + ", per-pixel export", to + "/ours.pixel", to, 0});
    rows.push_back({buffer, std::string(m.name) + " → RGB, ConvertColorSpace",
                    back + "/ours.buffer", back, 0});
    rows.push_back({buffer, std::string(m.name) + " → RGB, per-pixel export", back + "/ours.pixel",
                    back, 0});
  }

  const char* channels = "Channel split and merge";
  rows.push_back({channels, "split into R, G, B images", "split/ours", "split", 0});
  rows.push_back({channels, "merge R, G, B images", "merge/ours", "merge", 0});
  rows.push_back({channels, "split into H, S, V images", "split.hsv/ours", "", 0});
  rows.push_back({channels, "merge H, S, V images", "merge.hsv/ours", "", 0});

  const char* adjust = "Colour adjustments";
  rows.push_back(
      {adjust, "gamma (a table per channel)", "gamma/ours", "gamma", 0.8, "", "", "family"});
  rows.push_back({adjust, "brightness and contrast, peers scale and offset (convertTo, linear)",
                  "brightness-contrast/ours", "brightness-contrast", 1.0, "", "", "family"});
  rows.push_back({adjust, "brightness and contrast, peers look up the same table (LUT)",
                  "brightness-contrast/ours", "brightness-contrast.lut", 0.8, "", "", "family"});
  rows.push_back({adjust, "desaturate, peers widen their grey to three channels",
                  "desaturate/ours", "desaturate", 0.8, "", "", "family"});
  rows.push_back(
      {adjust, "desaturate, peers write one grey channel", "desaturate/ours", "desaturate.grey", 0});
  rows.push_back({adjust, "hue and saturation", "hue-saturation/ours", "hue-saturation", 0.8, "",
                  "", "family"});
  rows.push_back({adjust, "CMYK levels", "cmyk-levels/ours", "", 0});
  rows.push_back({adjust, "replace colour", "replace-colour/ours", "", 0});

  for (const Model& m : models) {
    if (!m.cheap) continue;
    const std::string to = std::string("rgb2") + m.key, back = std::string(m.key) + "2rgb";
    rows.push_back({cheap, std::string("RGB → ") + m.name, to + "/ours", "", 1.5, floorCase,
                    floorName, "floor"});
    rows.push_back({cheap, std::string(m.name) + " → RGB", back + "/ours", "", 1.5, floorCase,
                    floorName, "floor"});
  }
  rows.push_back({cheap, "gamma", "gamma/ours", "", 1.5, floorCase, floorName, "floor"});
  rows.push_back({cheap, "brightness and contrast", "brightness-contrast/ours", "", 1.5, floorCase,
                  floorName, "floor"});

  const char* filter = "Convolution filters (grey convolution, three channels shifted; new block)";
  struct Filter {
    const char* job;
    const char* name;
    double colour, pipeline;  // goals against 3-channel filters and the fair pipeline
  };
  const Filter compared[] = {{"blur3", "3 × 3 blur", 1.0, 0.5},
                             {"sharpen3", "3 × 3 sharpen", 0, 0.8},
                             {"user5", "5 × 5 caller kernel", 0, 0.8},
                             {"user7", "7 × 7 caller kernel", 0, 0.8},
                             {"average7", "7 × 7 average", 0, 0.8}};
  for (const Filter& f : compared) {
    const std::string ours = std::string(f.job) + "/ours";
    rows.push_back({filter, std::string(f.name) + ", peers on 3 channels", ours, f.job, f.colour,
                    "", "", f.colour > 0 ? "family" : ""});
    rows.push_back({filter, std::string(f.name) + ", OpenCV's fair pipeline (the same job)", ours,
                    std::string(f.job) + ".pipeline", f.pipeline, "", "", "family"});
    rows.push_back({filter, std::string(f.name) + ", peers on one grey channel", ours,
                    std::string(f.job) + ".grey", 0});
  }
  const Filter alone[] = {
      {"user3", "3 × 3 caller kernel", 0, 0},        {"average3", "3 × 3 average", 0, 0},
      {"average5", "5 × 5 average", 0, 0},           {"blur5", "5 × 5 blur", 0, 0},
      {"sharpen5", "5 × 5 sharpen", 0, 0},           {"sharpen-more3", "3 × 3 sharpen more", 0, 0},
      {"sharpen-more5", "5 × 5 sharpen more", 0, 0}, {"file3", "3 × 3 kernel file", 0, 0},
      {"file5", "5 × 5 kernel file", 0, 0}};
  for (const Filter& f : alone)
    rows.push_back({filter, f.name, std::string(f.job) + "/ours", "", 0});

  const char* dither = "Dithering";
  rows.push_back(
      {dither, "Floyd–Steinberg to 1 bit from 24 bits", "fs1/ours", "fs1", 0.8, "", "", "family"});
  rows.push_back({dither, "Floyd–Steinberg to 1 bit from 8-bit grey", "fs1.grey/ours", "fs1.grey",
                  0.3, "", "", "pillow"});
  rows.push_back({dither, "ordered (Bayer 8 × 8) to 1 bit", "ordered/ours", "ordered", 0.8, "",
                  "", "family"});
  rows.push_back({dither, "Floyd–Steinberg to 4 bits (8 fixed colours), peers quantise to 16",
                  "fs4/ours", "fs4", 0});
  rows.push_back({dither, "Floyd–Steinberg to 4 bits, peers remap to the same 8 colours",
                  "fs4/ours", "fs4.remap", 0.8, "", "", "family"});
  rows.push_back({dither, "Floyd–Steinberg to 8 bits (fixed 3-3-2), peers quantise to 256",
                  "fs8/ours", "fs8", 0});
  rows.push_back({dither, "Floyd–Steinberg to 8 bits, peers remap to the same 3-3-2 palette",
                  "fs8/ours", "fs8.remap", 0.8, "", "", "family"});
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
                      "fs" + std::to_string(bits) + "/ours", "our Floyd–Steinberg" + depth(bits),
                      "own"});
  const std::pair<const char*, const char*> others[] = {
      {"fs-acc", "Floyd–Steinberg, accumulate"},
      {"jjn-acc", "Jarvis–Judice–Ninke, accumulate"},
      {"sharp", "sharp window"},
      {"smooth", "smooth window"}};
  for (int bits : {1, 4})
    for (const auto& [job, name] : others)
      rows.push_back({dither, name + depth(bits), job + std::to_string(bits) + "/ours", "", 0});
  return rows;
}

// One of our calls at several picture sizes, side by side; with a goal, the
// largest ns per pixel over the smallest must stay within it.
struct Sweep {
  std::string title;
  std::string ours;
  std::vector<int> sides;
  double goal;
  std::string tag;
};

std::vector<Sweep> Sweeps() {
  const std::vector<int> flat = {256, 1024, 4096, 8192};
  std::vector<Sweep> sweeps;
  const std::pair<const char*, const char*> jobs[] = {
      {"copy into a new block", "copy.new/plain"},
      {"RGB → YUV", "rgb2yuv/ours"},
      {"YUV → RGB", "yuv2rgb/ours"},
      {"RGB → CMY", "rgb2cmy/ours"},
      {"RGB → HSV", "rgb2hsv/ours"},
      {"HSV → RGB", "hsv2rgb/ours"},
      {"gamma", "gamma/ours"},
      {"brightness and contrast", "brightness-contrast/ours"},
      {"desaturate", "desaturate/ours"},
      {"hue and saturation", "hue-saturation/ours"},
      {"3 × 3 blur", "blur3/ours"},
      {"Floyd–Steinberg to 1 bit from 8-bit grey", "fs1.grey/ours"}};
  for (const auto& [title, ours] : jobs) sweeps.push_back({title, ours, flat, 1.2, "flat"});
  // The sizes where hue and saturation starts building its per-call table.
  sweeps.push_back({"hue and saturation, small pictures", "hue-saturation/ours",
                    {128, 181, 256, 362, 512}, 0, ""});
  // A call's fixed cost: at 1 × 1 the figure is nanoseconds per call.
  sweeps.push_back({"brightness and contrast, tiny pictures", "brightness-contrast/ours",
                    {1, 4, 16, 64}, 0, ""});
  sweeps.push_back({"gamma, tiny pictures", "gamma/ours", {1, 4, 16, 64}, 0, ""});
  return sweeps;
}

const Case* FindCase(const std::string& key) {
  for (const Case& c : AllCases())
    if (c.job + "/" + c.impl == key) return &c;
  return nullptr;
}

// The photographs first, then the generated picture.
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

// Writes a picture top row first as a binary PPM (3 channels, R G B) or PGM.
bool WriteNetpbm(const Picture& picture, const std::filesystem::path& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  const bool grey = picture.channels == 1;
  file << (grey ? "P5" : "P6") << "\n" << picture.width << " " << picture.height << "\n255\n";
  const std::vector<uint8_t> packed = Packed(picture, grey ? "I" : "RGB");
  file.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
  return bool(file);
}

int WriteSubjects(const char* folder) {
  std::filesystem::create_directories(folder);
  for (const auto& subject : MakeSubjects()) {
    const std::filesystem::path base = std::filesystem::path(folder) / subject->name();
    if (!WriteNetpbm(subject->colour(), base.string() + ".ppm") ||
        !WriteNetpbm(subject->grey(), base.string() + ".pgm")) {
      std::fprintf(stderr, "cannot write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
double EnvSeconds(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atof(v) > 0 ? std::atof(v) : fallback;
}

// The settings of the alternation: rounds wanted, the fewest allowed, the CPU
// seconds one measurement may take before it stops at fewer rounds, and the
// shortest timed stretch (calls too short for that are timed in batches).
struct Plan {
  int rounds = EnvInt("RX_BENCH_ROUNDS", 15);
  int fewest = EnvInt("RX_BENCH_FEWEST_ROUNDS", 3);
  double budget = EnvSeconds("RX_BENCH_SECONDS", 6.0);
  double stretch = 2e-3;
};

// One contender of an alternation: its call, the pixels of its subject, and
// the seconds per pixel of each round.
struct Contender {
  Call call;
  double pixels = 0;
  int batch = 1;
  std::vector<double> perPixel;
};

// Calls every contender once to warm it up (its outputs made, its tables
// built), then runs rounds in which each contender is timed once, in an order
// that turns by one every round. False when a call fails.
bool Alternate(std::vector<Contender>& contenders, const Plan& plan, int* roundsRun) {
  double roundSeconds = 0;
  for (Contender& c : contenders) {
    double spent = 0;
    int calls = 0;
    do {  // at least one call, and at least 10 ms of warm-up
      const double start = CpuSeconds();
      if (!c.call()) return false;
      spent += CpuSeconds() - start;
      ++calls;
    } while (spent < 10e-3 && calls < 1000);
    const double once = std::max(spent / calls, 1e-9);
    c.batch = std::clamp(int(std::ceil(plan.stretch / once)), 1, 1000);
    roundSeconds += once * c.batch;
  }
  const int affordable = int(plan.budget / std::max(roundSeconds, 1e-9));
  const int rounds = std::clamp(affordable, std::min(plan.fewest, plan.rounds), plan.rounds);
  const size_t n = contenders.size();
  for (int r = 0; r < rounds; ++r) {
    for (size_t k = 0; k < n; ++k) {
      Contender& c = contenders[(k + size_t(r)) % n];
      const double start = CpuSeconds();
      for (int b = 0; b < c.batch; ++b)
        if (!c.call()) return false;
      c.perPixel.push_back((CpuSeconds() - start) / c.batch / c.pixels);
    }
  }
  *roundsRun = rounds;
  return true;
}

// The median over rounds of contender a's time per pixel over contender b's.
double MedianRatio(const Contender& a, const Contender& b) {
  std::vector<double> ratios;
  for (size_t r = 0; r < a.perPixel.size() && r < b.perPixel.size(); ++r)
    ratios.push_back(a.perPixel[r] / b.perPixel[r]);
  return Median(ratios);
}

// Makes a case's call on a subject, in the case's own scope of kept inputs.
Call Prepare(const Case& c, Subject& s) {
  s.SetScope(c.job + "/" + c.impl);
  s.Dib24();  // made once per subject, outside any timing
  s.Dib8();
  return c.body(s);
}

// A pair (`peer` set) or ours alone on a subject.
void MeasureOnSubject(benchmark::State& state, const Case& ours, const Case* peer, Subject& s,
                      const Plan& plan) {
  for (auto _ : state) {
    s.BeginMeasurement();
    std::vector<Contender> contenders(peer != nullptr ? 2 : 1);
    contenders[0].call = Prepare(ours, s);
    if (peer != nullptr) contenders[1].call = Prepare(*peer, s);
    for (Contender& c : contenders) {
      c.pixels = s.pixels();
      if (!c.call) {
        state.SkipWithError("no input for the call");
        s.BeginMeasurement();
        return;
      }
    }
    int rounds = 0;
    const bool ok = Alternate(contenders, plan, &rounds);
    if (ok) {
      state.counters["rounds"] = rounds;
      state.counters["ours_ns_px"] = Median(contenders[0].perPixel) * 1e9;
      if (peer != nullptr) {
        state.counters["peer_ns_px"] = Median(contenders[1].perPixel) * 1e9;
        state.counters["ratio"] = MedianRatio(contenders[0], contenders[1]);
      }
    }
    contenders.clear();
    s.BeginMeasurement();
    if (!ok) {
      state.SkipWithError("the operation failed");
      return;
    }
  }
}

// The throughput of several threads calling at once against one thread. A
// worker per call is started once and kept for every round, each with its own
// copy of its call, made once before the rounds (so that the library's set-up
// for a new thread, and the start of the thread itself, are not timed: they are
// paid once per thread, not per call). A round times `batch` calls on the first
// worker alone, then `batch` calls on every worker at once, by the wall clock
// from the go to the last worker's end. Returns the median over rounds of
// (workers x one worker's time) / all the workers' time, and one worker's
// median time per call. On a shared machine other programs may take the cores
// away: the share of the wall time the workers spent on a core (their CPU
// time over workers x wall time, medians over rounds) says how far they did,
// and the same factor from the workers' CPU time per call leaves that time out
// (as it leaves out any time a worker slept inside a call).
struct Scaling {
  double factor = 0;
  double cpuFactor = 0;
  double secondsPerCall = 0;
  double coreShareOne = 0;
  double coreShareAll = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What one run of the crew took: wall-clock seconds (negative when a call
// failed) and the CPU seconds of its workers.
struct CrewTime {
  double wall = -1;
  double cpu = 0;
};

class Crew {
 public:
  explicit Crew(const std::vector<Call>& calls) {
    for (size_t t = 0; t < calls.size(); ++t)
      workers_.emplace_back([this, t, call = calls[t]]() mutable { Work(t, call); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return ready_ == workers_.size(); });
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      quit_ = true;
    }
    go_.notify_all();
    for (std::thread& w : workers_) w.join();
  }

  // `batch` calls on each of the first `count` workers at once.
  CrewTime Run(size_t count, int batch) {
    std::unique_lock<std::mutex> lock(mutex_);
    count_ = count;
    batch_ = batch;
    finished_ = 0;
    cpu_ = 0;
    ++round_;
    const auto start = std::chrono::steady_clock::now();
    lock.unlock();
    go_.notify_all();
    lock.lock();
    changed_.wait(lock, [&] { return finished_ == count_; });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {ok_ ? seconds : -1, cpu_};
  }

  size_t size() const { return workers_.size(); }

 private:
  void Work(size_t index, Call& call) {
    bool ok = call();  // the thread's first call, with whatever it sets up
    std::unique_lock<std::mutex> lock(mutex_);
    ok_ = ok_ && ok;
    ++ready_;
    changed_.notify_all();
    for (uint64_t seen = 0;;) {
      go_.wait(lock, [&] { return quit_ || round_ != seen; });
      if (quit_) return;
      seen = round_;
      if (index >= count_) continue;
      const int batch = batch_;
      lock.unlock();
      ok = true;
      const double cpu = ThreadCpuSeconds();
      for (int b = 0; b < batch; ++b) ok = call() && ok;
      const double spent = ThreadCpuSeconds() - cpu;
      lock.lock();
      cpu_ += spent;
      ok_ = ok_ && ok;
      ++finished_;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable go_, changed_;
  std::vector<std::thread> workers_;
  size_t ready_ = 0, count_ = 0, finished_ = 0;
  uint64_t round_ = 0;
  int batch_ = 0;
  double cpu_ = 0;
  bool ok_ = true, quit_ = false;
};

bool MeasureScaling(const std::vector<Call>& calls, const Plan& plan, Scaling* result) {
  Crew crew(calls);
  // A batch of at least 20 ms on one worker, from a timed run of warm calls.
  int trial = 1;
  double seconds = 0;
  while ((seconds = crew.Run(1, trial).wall) >= 0 && seconds < 2e-3 && trial < 100000) trial *= 4;
  if (seconds < 0) return false;
  const int batch = std::clamp(int(std::ceil(20e-3 * trial / std::max(seconds, 1e-9))), 1, 1000000);
  const double n = double(crew.size());
  std::vector<double> factors, cpuFactors, single, shareOne, shareAll;
  const double start = CpuSeconds();
  for (int r = 0; r < plan.rounds; ++r) {
    const CrewTime one = crew.Run(1, batch);
    const CrewTime many = crew.Run(crew.size(), batch);
    if (one.wall < 0 || many.wall < 0) return false;
    factors.push_back(n * one.wall / many.wall);
    cpuFactors.push_back(n * n * one.cpu / many.cpu);
    single.push_back(one.wall / batch);
    shareOne.push_back(one.cpu / one.wall);
    shareAll.push_back(many.cpu / (n * many.wall));
    if (r + 1 >= plan.fewest && CpuSeconds() - start > plan.budget) break;
  }
  result->factor = Median(factors);
  result->cpuFactor = Median(cpuFactors);
  result->secondsPerCall = Median(single);
  result->coreShareOne = Median(shareOne);
  result->coreShareAll = Median(shareAll);
  return true;
}

}  // namespace
}  // namespace rxbench

int main(int argc, char** argv) {
  using namespace rxbench;
  if (const char* folder = std::getenv("RX_BENCH_WRITE_SUBJECTS")) return WriteSubjects(folder);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const Peer& peer : AllPeers()) {
    benchmark::AddCustomContext("peer." + peer.name, peer.start(argv[0]));
  }
  const std::vector<Row> rows = Rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    char key[32], goal[32];
    std::snprintf(key, sizeof key, "row.%03zu", i);
    std::snprintf(goal, sizeof goal, "%g", r.goal);
    benchmark::AddCustomContext(key, std::string(r.group) + "|" + r.title + "|" + r.ours + "|" +
                                         r.peers + "|" + goal + "|" + r.reference + "|" +
                                         r.against + "|" + r.tag);
  }
  for (const auto& [tag, text] : kGoals) benchmark::AddCustomContext(std::string("goal.") + tag, text);
  const std::vector<Sweep> sweeps = Sweeps();
  for (size_t i = 0; i < sweeps.size(); ++i) {
    const Sweep& w = sweeps[i];
    char key[32], goal[32];
    std::snprintf(key, sizeof key, "sweep.%03zu", i);
    std::snprintf(goal, sizeof goal, "%g", w.goal);
    std::string sides;
    for (int side : w.sides) {
      if (!sides.empty()) sides += ' ';
      sides += std::to_string(side);
    }
    benchmark::AddCustomContext(key, w.title + "|" + w.ours + "|" + sides + "|" + goal + "|" + w.tag);
  }
  const Plan plan;
  benchmark::AddCustomContext("plan", std::to_string(plan.rounds) + " rounds (at least " +
                                          std::to_string(plan.fewest) + " where " +
                                          std::to_string(int(plan.budget)) +
                                          " CPU seconds do not allow more)");

  // The pairs every row asks for, each once. Rows with a goal meet every peer;
  // rows without one meet OpenCV (outputs kept) where it has the job, else the
  // peers other than ImageMagick (whose calls take seconds on the large
  // picture) unless ImageMagick is the only one.
  struct Measurement {
    const Case* ours;
    const Case* peer;
  };
  std::vector<Measurement> measurements;
  std::set<std::pair<const Case*, const Case*>> planned;
  const auto plan_pair = [&](const Case* ours, const Case* peer) {
    if (ours != nullptr && planned.insert({ours, peer}).second)
      measurements.push_back({ours, peer});
  };
  for (const Row& row : rows) {
    const Case* ours = FindCase(row.ours);
    if (ours == nullptr) continue;
    std::vector<const Case*> peers;
    if (!row.reference.empty()) {
      if (const Case* reference = FindCase(row.reference)) peers.push_back(reference);
    } else if (!row.peers.empty()) {
      std::vector<const Case*> all;
      for (const Case& c : AllCases())
        if (c.job == row.peers && c.impl.rfind("ours", 0) != 0 && c.impl != "plain")
          all.push_back(&c);
      const auto has = [&all](const char* impl) {
        return std::any_of(all.begin(), all.end(), [impl](const Case* c) { return c->impl == impl; });
      };
      const bool onlyMagick =
          std::all_of(all.begin(), all.end(), [](const Case* c) { return c->impl == "magick"; });
      for (const Case* c : all) {
        const bool wanted = row.goal > 0 || (has("opencv") ? c->impl == "opencv"
                                             : onlyMagick  ? true
                                                           : c->impl != "magick");
        if (wanted) peers.push_back(c);
      }
    }
    if (peers.empty()) plan_pair(ours, nullptr);
    for (const Case* peer : peers) plan_pair(ours, peer);
  }

  // The sweeps' pictures, made when the first measurement that needs them runs.
  std::map<int, std::unique_ptr<Subject>> sized;
  const auto ofSide = [&sized](int side) -> Subject& {
    auto& slot = sized[side];
    if (!slot)
      slot = std::make_unique<Subject>("side" + std::to_string(side),
                                       PhotoLike(side, side, kPhotoSeed));
    return *slot;
  };

  // With RX_BENCH_THREADS=<n> (on n cores) only the scaling across threads is
  // measured: n threads calling at once against one thread. "threads/..." has
  // every thread convert one shared picture (the same source block);
  // "threads.own/..." gives each thread a picture of its own, made one after
  // another on this thread before the threads start.
  if (const int threads = EnvInt("RX_BENCH_THREADS", 0); threads > 0) {
    for (const char* key : {"brightness-contrast/ours", "rgb2yuv/ours"}) {
      const Case* ours = FindCase(key);
      if (ours == nullptr) continue;
      for (const bool own : {false, true}) {
        for (int side : {1, 16, 256, 4096}) {
          const std::string name = std::string(own ? "threads.own/" : "threads/") + key + "/" +
                                   std::to_string(side);
          benchmark::RegisterBenchmark(
              name.c_str(),
              [ours, side, threads, own, &plan, &ofSide](benchmark::State& state) {
                for (auto _ : state) {
                  Subject& shared = ofSide(side);
                  std::vector<std::unique_ptr<Subject>> others;
                  for (int t = 1; own && t < threads; ++t)
                    others.push_back(std::make_unique<Subject>(
                        "side" + std::to_string(side) + ".own" + std::to_string(t),
                        PhotoLike(side, side, kPhotoSeed)));
                  shared.BeginMeasurement();
                  std::vector<Call> calls;
                  for (int t = 0; t < threads; ++t)
                    calls.push_back(Prepare(*ours, t == 0 || !own ? shared : *others[size_t(t - 1)]));
                  Scaling scaling;
                  const bool ok = std::all_of(calls.begin(), calls.end(),
                                              [](const Call& c) { return bool(c); }) &&
                                  MeasureScaling(calls, plan, &scaling);
                  calls.clear();
                  others.clear();
                  shared.BeginMeasurement();
                  if (!ok) return state.SkipWithError("the operation failed");
                  state.counters["threads"] = threads;
                  state.counters["scaling"] = scaling.factor;
                  state.counters["cpu_scaling"] = scaling.cpuFactor;
                  state.counters["ns_per_call"] = scaling.secondsPerCall * 1e9;
                  state.counters["core_share_one"] = scaling.coreShareOne;
                  state.counters["core_share_all"] = scaling.coreShareAll;
                }
              })
              ->Iterations(1)
              ->Unit(benchmark::kMillisecond);
        }
      }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }

  std::vector<std::unique_ptr<Subject>> subjects = MakeSubjects();
  for (auto& subject : subjects) {
    Subject* s = subject.get();
    for (const Measurement& m : measurements) {
      const std::string name =
          m.ours->job + "/" + m.ours->impl +
          (m.peer != nullptr ? "/vs/" + m.peer->job + "/" + m.peer->impl : std::string("/alone")) +
          "/" + s->name();
      const Measurement measured = m;
      benchmark::RegisterBenchmark(name.c_str(),
                                   [measured, s, &plan](benchmark::State& state) {
                                     MeasureOnSubject(state, *measured.ours, measured.peer, *s,
                                                      plan);
                                     // Each row shows our label; the peer's goes with the pair.
                                     state.SetLabel(measured.peer != nullptr
                                                        ? measured.peer->note
                                                        : measured.ours->note);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }

  for (size_t i = 0; i < sweeps.size(); ++i) {
    const Case* ours = FindCase(sweeps[i].ours);
    if (ours == nullptr) continue;
    char name[64];
    std::snprintf(name, sizeof name, "sweep.%03zu/", i);
    const Sweep sweep = sweeps[i];
    benchmark::RegisterBenchmark((name + sweep.ours).c_str(),
                                 [sweep, ours, &plan, &ofSide](benchmark::State& state) {
                                   for (auto _ : state) {
                                     std::vector<Contender> contenders;
                                     std::vector<Subject*> used;
                                     for (int side : sweep.sides) {
                                       Subject& s = ofSide(side);
                                       s.BeginMeasurement();
                                       used.push_back(&s);
                                       Contender c;
                                       c.call = Prepare(*ours, s);
                                       c.pixels = s.pixels();
                                       if (!c.call) return state.SkipWithError("no input");
                                       contenders.push_back(std::move(c));
                                     }
                                     int rounds = 0;
                                     if (!Alternate(contenders, plan, &rounds))
                                       return state.SkipWithError("the operation failed");
                                     for (size_t k = 0; k < contenders.size(); ++k)
                                       state.counters["ns_px." + std::to_string(sweep.sides[k])] =
                                           Median(contenders[k].perPixel) * 1e9;
                                     state.counters["rounds"] = rounds;
                                     contenders.clear();
                                     for (Subject* s : used) s->BeginMeasurement();
                                   }
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
