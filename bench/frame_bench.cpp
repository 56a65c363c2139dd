// The frame's per-pixel routines and block operations on a 4096 x 4096 image. The
// time_per_pixel counter reads in seconds per pixel (2.5n = 2.5 ns). Links the
// frame's objects: these routines are internal. Then the block layer and a whole
// export call on one thread and on three, each with its own image: the
// items_per_second of the 3-thread run over the 1-thread one is how the layer
// scales.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <sys/resource.h>

#include "frame/block.h"
#include "frame/dib.h"
#include "frame/thread_context.h"
#include "rastellox/rastellox.h"
#include "support/bench_image.h"

namespace {

constexpr int32_t kSide = 4096;
constexpr int32_t kStride24 = ((3 * (kSide + 1)) / 4) * 4;
constexpr int64_t kPixels = int64_t{kSide} * kSide;

void CountPixels(benchmark::State& state) {
  state.counters["time_per_pixel"] = benchmark::Counter(
      double(kPixels) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GetPixelRGB(benchmark::State& state) {
  std::vector<uint8_t> bits(size_t(kStride24) * kSide, 7);
  const int32_t imageBytes = kStride24 * kSide;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        uint8_t rgb[3];
        rx::dib::GetPixelRGB(rgb, bits.data(), x, y, imageBytes, kStride24);
        sum += rgb[0];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  CountPixels(state);
}
BENCHMARK(BM_GetPixelRGB)->Unit(benchmark::kMillisecond);

void BM_PutPixelRGB(benchmark::State& state) {
  std::vector<uint8_t> bits(size_t(kStride24) * kSide);
  const int32_t imageBytes = kStride24 * kSide;
  const uint8_t rgb[3] = {1, 2, 3};
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        rx::dib::PutPixelRGB(bits.data(), x, y, rgb, imageBytes, kStride24);
    benchmark::ClobberMemory();
  }
  CountPixels(state);
}
BENCHMARK(BM_PutPixelRGB)->Unit(benchmark::kMillisecond);

void BM_PutTriple24From32Index(benchmark::State& state) {
  std::vector<uint8_t> dst(size_t(kStride24) * kSide);
  const uint8_t v[3] = {1, 2, 3};
  for (auto _ : state) {
    for (int32_t k = 0; k < 4 * kSide * kSide; k += 4)
      rx::dib::PutTriple24From32Index(dst.data(), k, v, kSide);
    benchmark::ClobberMemory();
  }
  CountPixels(state);
}
BENCHMARK(BM_PutTriple24From32Index)->Unit(benchmark::kMillisecond);

void BM_PutQuad32From24Index(benchmark::State& state) {
  std::vector<uint8_t> dst(size_t(4) * kSide * kSide);
  const uint8_t v[4] = {1, 2, 3, 4};
  for (auto _ : state) {
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        rx::dib::PutQuad32From24Index(dst.data(), y * kStride24 + 3 * x, v, kSide);
    benchmark::ClobberMemory();
  }
  CountPixels(state);
}
BENCHMARK(BM_PutQuad32From24Index)->Unit(benchmark::kMillisecond);

rx::os::Handle Image24() {
  rx::os::Handle block = rx::os::GlobalAlloc(rx::os::kGhnd, 40 + size_t(kStride24) * kSide);
  rx::BlockLock lock(block);
  rx::dib::Header header;
  header.biSize = 40;
  header.biWidth = kSide;
  header.biHeight = kSide;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = uint32_t(kStride24) * kSide;
  rx::dib::WriteHeader(lock.data(), header);
  return block;
}

void BM_DuplicateDib(benchmark::State& state) {
  rx::os::Handle source = Image24();
  for (auto _ : state) rx::os::GlobalFree(rx::dib::DuplicateDib(source));
  rx::os::GlobalFree(source);
  CountPixels(state);
}
BENCHMARK(BM_DuplicateDib)->Unit(benchmark::kMillisecond);

void BM_AllocDib32Like(benchmark::State& state) {
  rx::os::Handle source = Image24();
  for (auto _ : state) rx::os::GlobalFree(rx::dib::AllocDib32Like(source));
  rx::os::GlobalFree(source);
  CountPixels(state);
}
BENCHMARK(BM_AllocDib32Like)->Unit(benchmark::kMillisecond);

// What every operation pays once at entry.
void BM_CurrentThreadContext(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(&rx::CurrentThreadContext());
}
BENCHMARK(BM_CurrentThreadContext);

// One lock and unlock of a block of the thread's own.
void BM_LockUnlock(benchmark::State& state) {
  rx::os::Handle block = rx::os::GlobalAlloc(rx::os::kGhnd, 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rx::os::GlobalLock(block));
    rx::os::GlobalUnlock(block);
  }
  rx::os::GlobalFree(block);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LockUnlock)->Threads(1)->Threads(3)->UseRealTime();

// What an export does with its result block: make it (zero-filled) the size of
// a side x side 24-bit image, lock, write every byte, unlock, free.
void BM_ResultBlockCycle(benchmark::State& state) {
  const int64_t side = state.range(0);
  const size_t bytes = 40 + size_t(((3 * (side + 1)) / 4) * 4 * side);
  for (auto _ : state) {
    rx::os::Handle block = rx::os::GlobalAlloc(rx::os::kGhnd, bytes);
    auto* data = static_cast<uint8_t*>(rx::os::GlobalLock(block));
    std::memset(data, 0x5A, bytes);
    benchmark::ClobberMemory();
    rx::os::GlobalUnlock(block);
    rx::os::GlobalFree(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ResultBlockCycle)
    ->Arg(1)->Arg(16)->Arg(256)->Arg(4096)
    ->Threads(1)->Threads(3)->UseRealTime();

// Minor page faults of the calling thread so far: a block whose pages come fresh
// from the kernel costs one per 4 KiB (one per 2 MiB with huge pages).
int64_t ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Nanoseconds the calling thread has spent ready to run but waiting for a core
// (the second figure of /proc/thread-self/schedstat; 0 where there is none). On
// a shared machine this is what other work takes from the threads, and what the
// wall clock counts against the library.
int64_t ThreadRunDelay() {
  int64_t running = 0, waiting = 0;
  if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
    if (std::fscanf(f, "%ld %ld", &running, &waiting) != 2) waiting = 0;
    std::fclose(f);
  }
  return waiting;
}

// A whole export call, RGB to CMY (a new block, every pixel rewritten), on each
// thread's own side x side photo-like image.
void BM_ConvertCalls(benchmark::State& state) {
  const auto side = int32_t(state.range(0));
  HGLOBAL source = rxbench::MakeDib(
      rxbench::PhotoLike(side, side, rxbench::kPhotoSeed + uint32_t(state.thread_index())));
  const int64_t faults = ThreadPageFaults();
  const int64_t delay = ThreadRunDelay();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) GlobalFree(ConvertDIBColorSpace(source, 1, 3, 0, nullptr));
  const std::chrono::duration<double, std::nano> wall = std::chrono::steady_clock::now() - start;
  state.counters["faults_per_call"] = benchmark::Counter(
      double(ThreadPageFaults() - faults) / double(state.iterations()),
      benchmark::Counter::kAvgThreads);
  // The share of the run each thread spent waiting for a core.
  state.counters["waiting"] = benchmark::Counter(
      double(ThreadRunDelay() - delay) / wall.count(), benchmark::Counter::kAvgThreads);
  GlobalFree(source);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertCalls)
    ->Arg(1)->Arg(16)->Arg(256)->Arg(4096)
    ->Threads(1)->Threads(3)->UseRealTime();

// The same calls with every thread converting one shared image, as a host that
// runs several operations on one picture at once does: each call locks and
// unlocks the same block, so the threads contend for its lock count.
HGLOBAL SharedSource(int32_t side) {
  static std::mutex mutex;
  static std::map<int32_t, HGLOBAL> sources;  // kept to the end of the program
  std::lock_guard<std::mutex> guard(mutex);
  HGLOBAL& source = sources[side];
  if (!source) source = rxbench::MakeDib(rxbench::PhotoLike(side, side, rxbench::kPhotoSeed));
  return source;
}

void BM_ConvertCallsOneSource(benchmark::State& state) {
  HGLOBAL source = SharedSource(int32_t(state.range(0)));
  for (auto _ : state) GlobalFree(ConvertDIBColorSpace(source, 1, 3, 0, nullptr));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertCallsOneSource)
    ->Arg(1)->Arg(16)->Arg(256)->Arg(4096)
    ->Threads(1)->Threads(3)->UseRealTime();

// The floor under a whole call's scaling: each thread copies an image-sized
// buffer into another it keeps, the bytes a conversion reads and writes without
// any block. At 4096² three threads copying at once show how much memory
// bandwidth the machine gives them.
void BM_CopyFloor(benchmark::State& state) {
  const auto side = size_t(state.range(0));
  const size_t bytes = 40 + ((3 * (side + 1)) / 4) * 4 * side;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_CopyFloor)
    ->Arg(1)->Arg(16)->Arg(256)->Arg(4096)
    ->Threads(1)->Threads(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
