// The progress bar control ("msctls_progress32"): a range, a position kept inside
// it, and a step, handled as the real control handles its messages.
#include <algorithm>

#include "platform/posix/window_model.h"

namespace rx::wm {
namespace {

// The old range as the range messages return it: low in the low word, high in the
// high word.
LRESULT PackedRange(const ProgressBarState& s) {
  return static_cast<LRESULT>(MAKELPARAM(s.low, s.high));
}

int ClampToRange(const ProgressBarState& s, int64_t pos) {
  const int64_t lo = std::min(s.low, s.high);
  const int64_t hi = std::max(s.low, s.high);
  return static_cast<int>(std::clamp(pos, lo, hi));
}

// Passing the high end starts the bar over from the low end, as the real control
// does; a negative step passing the low end starts it over from the high end.
int Stepped(const ProgressBarState& s) {
  const int64_t next = int64_t{s.pos} + s.step;
  if (s.low > s.high) return ClampToRange(s, next);
  if (next > s.high) return s.low;
  if (next < s.low) return s.high;
  return static_cast<int>(next);
}

int AsInt(uintptr_t v) { return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(v))); }
int AsInt(intptr_t v) { return AsInt(static_cast<uintptr_t>(v)); }

}  // namespace

LRESULT ProgressBarProcedure(WindowId bar, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  PBRANGE range{};
  bool changed = false;
  {
    TableLock lock;
    Window* w = lock.Find(bar);
    if (w == nullptr) return 0;
    ProgressBarState& s = w->bar;
    const ProgressBarState before = s;
    switch (message) {
      case PBM_SETRANGE:
        result = PackedRange(s);
        s.low = LOWORD(lParam);
        s.high = HIWORD(lParam);
        s.pos = ClampToRange(s, s.pos);
        break;
      case PBM_SETRANGE32:
        result = PackedRange(s);
        s.low = AsInt(wParam);
        s.high = AsInt(lParam);
        s.pos = ClampToRange(s, s.pos);
        break;
      case PBM_GETRANGE:
        range = {s.low, s.high};
        result = wParam != 0 ? s.low : s.high;
        break;
      case PBM_SETPOS:
        result = s.pos;
        s.pos = ClampToRange(s, AsInt(wParam));
        break;
      case PBM_DELTAPOS:
        result = s.pos;
        s.pos = ClampToRange(s, int64_t{s.pos} + AsInt(wParam));
        break;
      case PBM_SETSTEP:
        result = s.step;
        s.step = AsInt(wParam);
        break;
      case PBM_STEPIT:
        result = s.pos;
        s.pos = Stepped(s);
        break;
      case PBM_GETPOS:
        result = s.pos;
        break;
      default:
        break;
    }
    changed = s.low != before.low || s.high != before.high || s.pos != before.pos;
  }
  // The caller's structure is written outside the lock.
  if (message == PBM_GETRANGE && lParam != 0) *reinterpret_cast<PBRANGE*>(lParam) = range;
  if (changed) NotifyProgress(bar, RX_PROGRESS_UPDATED);
  return result;
}

}  // namespace rx::wm
