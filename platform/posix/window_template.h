// The library's dialog templates, as data: what the Windows build keeps as a
// dialog resource, the posix build keeps here.
#pragma once

#include <cstdint>
#include <span>

#include "rastellox/platform_windows.h"

namespace rx::wm {

struct ControlTemplate {
  const char16_t* className;
  int id;
  const char16_t* text;
  RxTemplateRect rect;  // dialog units
  uint32_t style;
};

struct DialogTemplate {
  const char16_t* name;
  uint32_t style;
  RxTemplateRect rect;  // dialog units; x and y are 0 for a centred dialog
  const char16_t* fontName;
  int pointSize;
  std::span<const ControlTemplate> controls;
};

// The template of that name, or null; integer resource ids (MAKEINTRESOURCEW) are
// never found.
const DialogTemplate* FindDialogTemplate(const char16_t* name);

}  // namespace rx::wm
