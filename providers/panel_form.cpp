/*
 * Builds a modal form at run time from a list of typed fields, runs it, and returns 1 for OK or 0
 * otherwise. RunForm lays out the rows and has TemplateWriter encode them as a dialog template in
 * memory; FormProcedure then fills the boxes through Format. On OK, Accept takes each editable box
 * through TextOf and Parse, and calls Store only once all have passed. The link between a box and
 * its field is the control id, kFirstFieldId plus the field's index, which layout, filling and
 * reading must compute alike.
 */
#include "panel_form.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

extern "C" IMAGE_DOS_HEADER __ImageBase;  // this DLL's own module

namespace panelkitx {
namespace {

// Layout in dialog units.
constexpr short kMargin = 7;
constexpr short kLabelWidth = 110;
constexpr short kEditWidth = 100;
constexpr short kRowHeight = 16;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
// 7 + 110 + 4 + 100 + 7 = 228 units, the 4 being the gap between label and box.
constexpr short kWidth = kMargin + kLabelWidth + 4 + kEditWidth + kMargin;

// The predefined class ordinals of dialog templates for button, edit and static controls.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// A classic in-memory dialog template: DLGTEMPLATE, menu, class, title, font,
// then each DLGITEMTEMPLATE on a 4-byte boundary.
class TemplateWriter {
 public:
  // Must come first, followed by exactly count calls of Control, because the system reads as many
  // items as the header announces.
  void Dialog(DWORD style, WORD count, short cx, short cy, const wchar_t* title) {
    Dword(style);
    Dword(0);
    Word(count);
    Word(0);
    Word(0);
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    String(title);
    Word(8);  // DS_SETFONT: point size, face
    String(L"MS Shell Dlg");
  }
  // Words are 16 bits, so an even number of them means a 4-byte boundary; strings of odd length
  // make the padding necessary. An id of -1 is stored as 0xFFFF.
  void Control(WORD windowClass, int id, const wchar_t* text, DWORD style, short x, short y,
               short cx, short cy) {
    while (words_.size() % 2 != 0) words_.push_back(0);
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(static_cast<WORD>(id));
    // Marks the next word as a class ordinal instead of the start of a class name.
    Word(0xFFFF);
    Word(windowClass);
    String(text);
    Word(0);  // no creation data
  }
  // Points into the vector, so it holds only while the writer lives and nothing more is written.
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD w) { words_.push_back(w); }
  // Low word first, as a little-endian DWORD lies in memory.
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void String(const wchar_t* s) {
    for (; *s != 0; ++s) Word(static_cast<WORD>(*s));
    Word(0);
  }
  std::vector<WORD> words_;  // DWORD-aligned by the allocator
};

// Widens char by char, which is right for the ASCII that to_chars produces.
std::wstring Widen(const char* begin, const char* end) { return std::wstring(begin, end); }

std::wstring Format(const Field& f) {
  // Ample for every kind, so the result's error code is not looked at: the longest shortest-form
  // double, such as -1.7976931348623157e+308, takes 24 characters.
  char text[64];
  std::to_chars_result r{text, {}};
  switch (f.kind) {
    case FieldKind::kInt:
      r = std::to_chars(text, text + sizeof text, *static_cast<const int*>(f.value));
      break;
    case FieldKind::kUnsigned:
      r = std::to_chars(text, text + sizeof text, *static_cast<const UINT*>(f.value));
      break;
    case FieldKind::kShort:
      r = std::to_chars(text, text + sizeof text, *static_cast<const short*>(f.value));
      break;
    case FieldKind::kByte:
      r = std::to_chars(text, text + sizeof text, unsigned{*static_cast<const BYTE*>(f.value)});
      break;
    case FieldKind::kDouble:
      // The shortest text that reads back as the same double, so that OK without
      // an edit changes nothing.
      r = std::to_chars(text, text + sizeof text, *static_cast<const double*>(f.value));
      break;
    case FieldKind::kText: {
      const wchar_t* s = *static_cast<const wchar_t* const*>(f.value);
      return s != nullptr ? std::wstring(s) : std::wstring();
    }
  }
  return Widen(text, r.ptr);
}

// The field's text as a value of its kind, or nothing when it does not parse or
// does not fit. Leading and trailing blanks are allowed.
struct Parsed {
  int64_t integer = 0;
  double real = 0;
};
std::optional<Parsed> Parse(const Field& f, const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) {
    // Refusing everything beyond ASCII first means the narrowing cast loses nothing.
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  const size_t first = narrow.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = narrow.find_last_not_of(" \t");
  const char* begin = narrow.data() + first;
  const char* end = narrow.data() + last + 1;
  Parsed p;
  if (f.kind == FieldKind::kDouble) {
    auto [ptr, ec] = std::from_chars(begin, end, p.real);
    // Stopping short of the end means stray characters, as in 1.5x; the comparison of the value
    // with itself is true only for NaN, which is refused too.
    if (ec != std::errc() || ptr != end || p.real != p.real) return std::nullopt;
    return p;
  }
  // Parsed in 64 bits whatever the kind, so that the range check below sees the true number: -1
  // for kUnsigned is below 0 and refused, not wrapped.
  auto [ptr, ec] = std::from_chars(begin, end, p.integer);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  int64_t low = 0, high = 0;
  switch (f.kind) {
    case FieldKind::kInt:
      low = std::numeric_limits<int>::min();
      high = std::numeric_limits<int>::max();
      break;
    case FieldKind::kUnsigned:
      high = std::numeric_limits<UINT>::max();
      break;
    case FieldKind::kShort:
      low = std::numeric_limits<short>::min();
      high = std::numeric_limits<short>::max();
      break;
    case FieldKind::kByte:
      high = 255;
      break;
    default:
      return std::nullopt;
  }
  if (p.integer < low || p.integer > high) return std::nullopt;
  return p;
}

// The casts lose nothing as long as the value came from Parse for this same field, which has
// checked its range.
void Store(const Field& f, const Parsed& p) {
  switch (f.kind) {
    case FieldKind::kInt:
      *static_cast<int*>(f.value) = static_cast<int>(p.integer);
      break;
    case FieldKind::kUnsigned:
      *static_cast<UINT*>(f.value) = static_cast<UINT>(p.integer);
      break;
    case FieldKind::kShort:
      *static_cast<short*>(f.value) = static_cast<short>(p.integer);
      break;
    case FieldKind::kByte:
      *static_cast<BYTE*>(f.value) = static_cast<BYTE>(p.integer);
      break;
    case FieldKind::kDouble:
      *static_cast<double*>(f.value) = p.real;
      break;
    case FieldKind::kText:
      break;
  }
}

std::wstring TextOf(HWND dialog, int id) {
  HWND edit = GetDlgItem(dialog, id);
  const int length = GetWindowTextLengthW(edit);
  // One extra character for the terminator that GetWindowTextW writes; the resize drops it again.
  // A failed or empty read gives an empty string, which Parse refuses.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(edit, text.data(), length + 1);
  text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
  return text;
}

// Reads every editable field; writes them all back only when all are good.
bool Accept(HWND dialog, std::span<Field> fields) {
  std::vector<Parsed> values(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].readOnly || fields[i].kind == FieldKind::kText) continue;
    const int id = kFirstFieldId + static_cast<int>(i);
    std::optional<Parsed> p = Parse(fields[i], TextOf(dialog, id));
    if (!p) {
      MessageBeep(MB_ICONWARNING);
      HWND edit = GetDlgItem(dialog, id);
      SetFocus(edit);
      // Selects the whole text, so that typing replaces the bad entry. The form stays open and no
      // field has been stored yet.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      return false;
    }
    values[i] = *p;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!fields[i].readOnly && fields[i].kind != FieldKind::kText) Store(fields[i], values[i]);
  }
  return true;
}

INT_PTR CALLBACK FormProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG has stored the pointer, so code for messages that can arrive earlier
  // must not use it.
  auto* fields = reinterpret_cast<std::span<Field>*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      fields = reinterpret_cast<std::span<Field>*>(lParam);
      for (size_t i = 0; i < fields->size(); ++i) {
        SetDlgItemTextW(dialog, kFirstFieldId + static_cast<int>(i), Format((*fields)[i]).c_str());
      }
      // TRUE leaves it to the system to set the initial focus.
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (Accept(dialog, *fields)) EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int RunForm(const wchar_t* title, const wchar_t* prompt, std::span<Field> fields) {
  const size_t promptRows = prompt != nullptr ? 1 : 0;
  const short rows = static_cast<short>(promptRows + fields.size());
  // For four fields and no prompt: 4 rows, buttons at 7 + 64 + 4 = 75, height 75 + 14 + 7 = 96,
  // and 2 * 4 + 2 = 10 controls.
  const short buttonsY = static_cast<short>(kMargin + rows * kRowHeight + 4);
  const short height = static_cast<short>(buttonsY + kButtonHeight + kMargin);
  const WORD controls = static_cast<WORD>(promptRows + 2 * fields.size() + 2);

  TemplateWriter t;
  t.Dialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, controls,
           kWidth, height, title);
  short y = kMargin;
  if (prompt != nullptr) {
    t.Control(kStaticClass, kPromptId, prompt, SS_LEFT, kMargin, y + 2, kWidth - 2 * kMargin, 8);
    y = static_cast<short>(y + kRowHeight);
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    const bool readOnly = fields[i].readOnly || fields[i].kind == FieldKind::kText;
    // Two units down centres the 8-unit label on the 12-unit box beside it.
    t.Control(kStaticClass, -1, fields[i].label, SS_LEFT, kMargin, y + 2, kLabelWidth, 8);
    t.Control(kEditClass, kFirstFieldId + static_cast<int>(i), L"",
              WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | (readOnly ? ES_READONLY : 0),
              kMargin + kLabelWidth + 4, y, kEditWidth, 12);
    y = static_cast<short>(y + kRowHeight);
  }
  // Placed from the right edge: OK starts at 228 - 7 - 100 - 4 = 117 and Cancel at 171, 4 units
  // apart.
  t.Control(kButtonClass, IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP,
            kWidth - kMargin - 2 * kButtonWidth - 4, buttonsY, kButtonWidth, kButtonHeight);
  t.Control(kButtonClass, IDCANCEL, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP,
            kWidth - kMargin - kButtonWidth, buttonsY, kButtonWidth, kButtonHeight);

  // The call returns only when the dialog has ended, so the template and the fields parameter,
  // both locals, outlive their use by the procedure.
  const INT_PTR result =
      DialogBoxIndirectParamW(reinterpret_cast<HINSTANCE>(&__ImageBase), t.data(),
                              GetActiveWindow(), &FormProcedure, reinterpret_cast<LPARAM>(&fields));
  return result == 1 ? 1 : 0;  // -1 (the dialog could not be made) declines too
}

}  // namespace panelkitx
