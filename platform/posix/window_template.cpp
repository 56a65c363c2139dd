#include "platform/posix/window_template.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace rx::wm {
namespace {

// The progress dialog: no caption, centred, hidden until shown.
constexpr std::array kProgressControls{
    ControlTemplate{u"Button", IDCANCEL, u"&Cancel", {67, 41, 50, 14},
                    WS_CHILD | WS_VISIBLE | WS_TABSTOP},
    ControlTemplate{PROGRESS_CLASSW, 1000, u"Progress1", {7, 20, 172, 14},
                    WS_CHILD | WS_VISIBLE | WS_BORDER | PBS_SMOOTH},
    ControlTemplate{u"Static", -1, u"Process Image...", {7, 7, 54, 8},
                    WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP},
};

constexpr std::array kTemplates{
    DialogTemplate{u"PROGRESSDLG", WS_POPUP | DS_CENTER | DS_MODALFRAME | DS_SETFONT,
                   {0, 0, 186, 62}, u"MS Sans Serif", 8, kProgressControls},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(const char16_t* name) {
  // Values below 64K are integer ids, not pointers to text.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
  for (const DialogTemplate& t : kTemplates) {
    if (std::u16string_view(t.name) == name) return &t;
  }
  return nullptr;
}

}  // namespace rx::wm
