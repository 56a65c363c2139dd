// A small modal dialog with one labelled edit field per value: what each of the
// stand-in provider's entries shows.
#pragma once

#include <windows.h>

#include <span>

namespace panelkitx {

enum class FieldKind { kInt, kUnsigned, kShort, kByte, kDouble, kText };

struct Field {
  const wchar_t* label;
  FieldKind kind;
  void* value;  // an int, UINT, short, BYTE or double; for kText a const wchar_t*
  bool readOnly = false;
};

// Edit fields have ids kFirstFieldId, kFirstFieldId + 1, ... in field order.
inline constexpr int kFirstFieldId = 100;
inline constexpr int kPromptId = 99;

// Shows the dialog, owned by the caller's active window, with each field's value.
// OK reads every editable field; only when all of them parse and fit their type
// are the values written back and 1 returned (otherwise the dialog stays open on
// the first bad field). Cancel, Esc or closing the dialog return 0 and write
// nothing.
int RunForm(const wchar_t* title, const wchar_t* prompt, std::span<Field> fields);

}  // namespace panelkitx
