// The dialogs: every export that shows the progress dialog or asks the
// parameter dialog provider, with progress on and the scripted provider
// answering and writing values taken from the input, and Cancel pressed at a
// tick the input chooses. Whatever happens, the call returns (null or a result
// with a code of its table), every block is freed, the owner window is enabled
// again, every progress bar made is destroyed, the provider is unloaded and the
// caller's image is unchanged.
#include <cstring>

#include "frame/thread_context.h"
#include "fuzz_support.h"
#include "provider_host.h"
#include "rastellox/platform.h"

namespace {

// The host: a terminal-style presenter that watches the bar and presses Cancel
// (posts IDCANCEL to the dialog) at the chosen update.
struct Host {
  HWND owner = nullptr;
  int cancelAt = 0;  // 0: never
  int updates = 0;
  int created = 0;
  int destroyed = 0;

  static void Present(void* context, const RxProgressInfo* info) {
    auto* host = static_cast<Host*>(context);
    switch (info->event) {
      case RX_PROGRESS_CREATED: ++host->created; break;
      case RX_PROGRESS_DESTROYED: ++host->destroyed; break;
      case RX_PROGRESS_UPDATED:
        if (++host->updates == host->cancelAt) PostMessageW(info->dialog, WM_COMMAND, IDCANCEL, 0);
        break;
      default: break;
    }
  }
};

LRESULT OwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

Host& TheHost() {
  static Host* host = [] {
    auto* h = new Host;
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    h->owner = RxCreateWindow(OwnerProcedure);
    RxSetProgressPresenter(&Host::Present, h);
    return h;
  }();
  return *host;
}

void DrainQueue() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

// The provider's answers and the values it writes, from the input.
void ScriptProvider(FuzzedDataProvider& fdp) {
  rxtest::ResetProviderScript(1);
  RxProviderScript& script = rxtest::ProviderScript();
  for (int e = 0; e < RX_ENTRY_COUNT; ++e) {
    script.result[e] = fdp.ConsumeIntegralInRange<int>(0, 3) == 0 ? 0 : 1;
    script.writeValues[e] = fdp.ConsumeBool() ? 1 : 0;
  }
  RxProviderValues& v = script.values;
  for (double& c : v.cmyk) c = fdp.ConsumeFloatingPointInRange<double>(-2.0, 3.0);
  v.brightness = fdp.ConsumeIntegral<short>();
  v.contrast = fdp.ConsumeIntegral<short>();
  for (int& h : v.hueSaturation) h = fdp.ConsumeIntegralInRange<int>(-400, 400);
  for (UINT& g : v.gamma) g = fdp.ConsumeIntegralInRange<UINT>(0, 600);
  for (int& r : v.replace) r = fdp.ConsumeIntegralInRange<int>(-300, 300);
  v.color = {fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>()};
  v.tolerance = {fdp.ConsumeIntegral<BYTE>(), fdp.ConsumeIntegral<BYTE>(),
                 fdp.ConsumeIntegral<BYTE>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fdp(data, size);
  Host& host = TheHost();
  rxfuzz::ChoosePaths(fdp);
  // The filter's baseline build, or the level chosen above.
  if (!fdp.ConsumeBool() && rx::simd::ActiveLevel() > rx::simd::Level::kBaseline)
    rx::simd::LimitLevel(rx::simd::Level::kBaseline);
  const int which = fdp.ConsumeIntegralInRange<int>(0, 9);
  const UINT uiMode = fdp.ConsumeIntegralInRange<UINT>(0, 3);
  const UINT toId = fdp.ConsumeIntegralInRange<UINT>(1, 10);
  const bool withOwner = fdp.ConsumeIntegralInRange<int>(0, 7) != 0;
  host.cancelAt = fdp.ConsumeIntegralInRange<int>(0, 12);
  host.updates = host.created = host.destroyed = 0;
  ScriptProvider(fdp);
  const HWND owner = withOwner ? host.owner : nullptr;
  const std::vector<uint8_t> bytes = rxfuzz::DibBytes(fdp);
  const rxfuzz::Source owned(fdp, bytes);
  HGLOBAL source = owned.get();
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  {
    rxfuzz::Call call(fdp);
    HGLOBAL result = nullptr;
    bool filterWord = false;
    std::vector<uint32_t> codes = {0, 1, 4, 7};  // the adjustments
    switch (which) {
      case 0:
        result = ConvertDIBColorSpace(source, 1, toId, uiMode & 1, owner);
        codes = {0, 1, 2, 3, 4, 6};
        break;
      case 1: {
        std::vector<uint8_t> out(bytes.size() / 3 * 4 + 4);
        const int n = ConvertColorSpace(bytes.empty() ? nullptr : bytes.data(), out.data(),
                                        static_cast<int>(bytes.size() / 3 * 3), 1, toId, uiMode & 1,
                                        owner);
        rxfuzz::Require(n == -1 || n >= 0, "a byte count or -1");
        rxfuzz::Require(n == -1 ? rxfuzz::OneOf(ctx.lastColorError, {0, 2, 4, 6})
                                : ctx.lastColorError == 0,
                        "buffer conversion: a code of its table");
        break;
      }
      case 2: result = ColorHueSaturation(source, 30, 20, -10, 0, 0, uiMode, owner); break;
      case 3: result = ColorCMYKLevels(source, 10, -20, 30, -40, uiMode, owner); break;
      case 4: result = GammaCorrection(source, 80, 120, 200, uiMode, owner); break;
      case 5: result = Desaturate(source, uiMode, owner); break;
      case 6:
        result = ReplaceColor(source, {200, 40, 40}, {50, 50, 50}, 90, 10, 0, uiMode, owner);
        break;
      case 7:
        result = ColorBrightnessContrast(source, 15, -25, uiMode & 2);
        filterWord = true;
        codes = {0, 1, 8, 13, 17, 18, 19};  // 0: the dialog declined
        break;
      default: {
        short kernel[50] = {1, 2, 1, 2, 4, 2, 1, 2, 1, 0};
        UINT status = 12345;
        result = ColorConvolutionW(source, which == 8 ? 1 : 0, 0, which == 8 ? 1 : 4, 3, nullptr,
                                   kernel, &status, uiMode, owner);
        rxfuzz::Require(rxfuzz::OneOf(status, {0, 1, 8, 13, 17, 18, 19}),
                        "convolution: a code of its table");
        rxfuzz::Require(status == 0 || result == nullptr, "a failure returns null");
        filterWord = true;
        codes = {};
        break;
      }
    }
    if (which != 1 && !codes.empty()) {
      const uint32_t status = filterWord ? ctx.lastFilterError : ctx.lastColorError;
      bool documented = false;
      for (uint32_t code : codes) documented |= code == status;
      rxfuzz::Require(result != nullptr ? (status == 0 || status == 7) : documented,
                      "a code of the export's table");
    }
    rxfuzz::Require(host.created == host.destroyed, "every progress bar is destroyed");
    rxfuzz::Require(!withOwner || IsWindowEnabled(host.owner), "the owner is enabled again");
    rxfuzz::Require(rxtest::ProvidersLoaded() == 0, "the provider is unloaded");
    // Filtering in place writes the caller's rows, also when it is cancelled.
    if (result != source && which != 9) rxfuzz::Call::CheckSource(owned);
    rxfuzz::Call::Drop(result, source, owned.bytes(), which == 7);
  }
  DrainQueue();
  return 0;
}
