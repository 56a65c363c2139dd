// What the progress dialog costs an operation: one tick (pump the empty queue,
// step the bar), and the loop protocol per iteration at one tick every 5
// iterations. The time_per_iteration counter reads in seconds (2.5n = 2.5 ns).
#include <benchmark/benchmark.h>

#include "frame/progress.h"
#include "frame/thread_context.h"
#include "rastellox/platform.h"

namespace {

void RegisterProgressClass() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
}

void BM_ProgressStep(benchmark::State& state) {
  RegisterProgressClass();
  HWND owner = RxCreateWindow(nullptr);
  rx::ProgressOpen(owner, 1 << 30, 1);
  for (auto _ : state) rx::ProgressStep();
  rx::ProgressClose();
  DestroyWindow(owner);
}
BENCHMARK(BM_ProgressStep);

void BM_ProgressLoopPerIteration(benchmark::State& state) {
  RegisterProgressClass();
  HWND owner = RxCreateWindow(nullptr);
  constexpr int32_t kIterations = 1 << 20;
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  for (auto _ : state) {
    rx::ProgressLoop loop(ctx, true, owner);
    loop.Open(kIterations + 1, 5);
    int32_t done = 0;
    for (int32_t i = 0; i < kIterations; ++i) {
      if (!loop.Continue(i)) break;
      ++done;
    }
    loop.Close();
    benchmark::DoNotOptimize(done);
  }
  state.counters["time_per_iteration"] =
      benchmark::Counter(double(kIterations) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  DestroyWindow(owner);
}
BENCHMARK(BM_ProgressLoopPerIteration)->Unit(benchmark::kMillisecond);

}  // namespace
