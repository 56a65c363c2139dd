// The "PROGRESSDLG" template in the DLL's resources, read back field by field,
// and the dialog the system's dialog manager makes from it.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "loaded_library.h"

namespace {

// A classic dialog template, parsed here on its own terms: a DLGTEMPLATE, the
// menu, class and caption fields, the font, then each DLGITEMTEMPLATE on a
// 4-byte boundary with its class, text and creation-data fields.
struct Field {  // an ordinal (0xFFFF, n) or a string
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string text;
};

// One parsed control. Numbers that could not be read stay 0, so a cut-off template gives zeros
// here and not leftover memory.
struct Control {
  DWORD style = 0, exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  Field windowClass, title;
  WORD creationBytes = 0;
};

struct Template {
  DWORD style = 0, exStyle = 0;
  WORD count = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  Field menu, windowClass, title;
  WORD pointSize = 0;
  std::u16string font;
  std::vector<Control> controls;
  size_t parsedBytes = 0;
};

// A bounds-checked cursor over the template bytes. A read that would pass the end yields 0, leaves
// the offset where it was and clears ok_ for good, so a caller can read a run of fields and check
// ok() once afterwards.
class Reader {
 public:
  Reader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t offset() const { return offset_; }
  WORD Word() {
    WORD v = 0;
    Take(&v, 2);
    return v;
  }
  DWORD Dword() {
    DWORD v = 0;
    Take(&v, 4);
    return v;
  }
  // The same 16 bits taken as signed: 0xFFFF becomes -1.
  short Short() { return static_cast<short>(Word()); }
  std::u16string String() {
    std::u16string s;
    // The terminating zero is consumed but not stored. Running off the end also stops the loop,
    // because a failed Word() returns 0.
    for (WORD c; ok_ && (c = Word()) != 0;) s.push_back(static_cast<char16_t>(c));
    return s;
  }
  // The first word decides the form: 0 is an empty field, 0xFFFF announces an ordinal in the next
  // word, and anything else is already the first character of a string. For "&Cancel" the word
  // 0x0026 is kept as '&' and String() reads the rest.
  Field FieldValue() {
    Field f;
    WORD first = Word();
    if (first == 0xFFFF) {
      f.isOrdinal = true;
      f.ordinal = Word();
    } else if (first != 0) {
      f.text.push_back(static_cast<char16_t>(first));
      f.text += String();
    }
    return f;
  }
  // Rounds up to a multiple of 4 counted from the template's start: 61 becomes 64, and 64 stays.
  // The result may lie past the end, which the next Take() then catches.
  void AlignTo4() { offset_ = (offset_ + 3) & ~size_t{3}; }

 private:
  void Take(void* out, size_t n) {
    if (offset_ + n > size_) {
      ok_ = false;
      return;
    }
    std::memcpy(out, data_ + offset_, n);
    offset_ += n;
  }
  const BYTE* data_;
  size_t size_;
  size_t offset_ = 0;
  bool ok_ = true;
};

// Reads the fields in their stored order; since each read moves the cursor, the statements cannot
// be reordered. The check at the end is non-fatal, so a truncated template still returns whatever
// was parsed.
Template Parse(const BYTE* data, size_t size) {
  Reader r(data, size);
  Template t;
  t.style = r.Dword();
  t.exStyle = r.Dword();
  t.count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  t.menu = r.FieldValue();
  t.windowClass = r.FieldValue();
  t.title = r.FieldValue();
  // The font fields exist only when this style bit is set. Reading them without it would swallow
  // the start of the first control.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Word();
    t.font = r.String();
  }
  // Testing ok() keeps a large count from adding zero-filled controls after the data has run out.
  for (WORD i = 0; i < t.count && r.ok(); ++i) {
    // Aligning before each control, not after it, leaves the offset right behind the last control,
    // which is what parsedBytes is compared with.
    r.AlignTo4();
    Control c;
    c.style = r.Dword();
    c.exStyle = r.Dword();
    c.x = r.Short();
    c.y = r.Short();
    c.cx = r.Short();
    c.cy = r.Short();
    c.id = r.Word();
    c.windowClass = r.FieldValue();
    c.title = r.FieldValue();
    c.creationBytes = r.Word();
    t.controls.push_back(c);
  }
  EXPECT_TRUE(r.ok()) << "template ends early";
  t.parsedBytes = r.offset();
  return t;
}

struct ExpectedControl {
  const char* what;
  DWORD style;
  short x, y, cx, cy;
  WORD id;
  WORD classOrdinal;  // 0: the class is the name below
  const char16_t* className;
  const char16_t* text;
};

constexpr DWORD kChildVisible = WS_CHILD | WS_VISIBLE;
// The rows follow the template's order, as both control tests pair them with controls by position.
const ExpectedControl kControls[] = {
    {"Cancel button", kChildVisible | WS_TABSTOP | BS_PUSHBUTTON, 67, 41, 50, 14, IDCANCEL, 0x0080,
     nullptr, u"&Cancel"},
    {"progress bar", kChildVisible | WS_BORDER | PBS_SMOOTH, 7, 20, 172, 14, 1000, 0,
     u"msctls_progress32", u"Progress1"},
    {"label", kChildVisible | SS_LEFT | WS_GROUP, 7, 7, 54, 8, 0xFFFF, 0x0082, nullptr,
     u"Process Image..."},
};

// Every test loads the library anew. data_ points into the loaded module, so it is valid only
// while library_ lives, and it is not freed separately.
class ProgressTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(library_.get(), nullptr);
    // The language ID is 1033: sublanguage 1 shifted left by 10 bits gives 1024, plus 9 for
    // English.
    HRSRC found = FindResourceExW(library_.get(), MAKEINTRESOURCEW(5) /* RT_DIALOG */,
                                  L"PROGRESSDLG", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr) << "PROGRESSDLG, language 1033";
    HGLOBAL loaded = LoadResource(library_.get(), found);
    ASSERT_NE(loaded, nullptr);
    data_ = static_cast<const BYTE*>(LockResource(loaded));
    size_ = SizeofResource(library_.get(), found);
    ASSERT_NE(data_, nullptr);
  }
  rxwin::LoadedLibrary library_;
  const BYTE* data_ = nullptr;
  size_t size_ = 0;
};

TEST_F(ProgressTemplate, HeaderIsAClassicCentredPopupWithItsFont) {
  // An extended template would start with the words 1, 0xFFFF.
  WORD first[2];
  std::memcpy(first, data_, sizeof first);
  EXPECT_FALSE(first[0] == 1 && first[1] == 0xFFFF) << "extended template";

  const Template t = Parse(data_, size_);
  // 0x80000000 (popup) + 0x800 (centre) + 0x80 (modal frame) + 0x40 (font) = 0x800008C0.
  EXPECT_EQ(t.style, 0x800008C0u);
  EXPECT_EQ(t.style, DWORD(WS_POPUP | DS_CENTER | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.count, 3u);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.cx, 186);
  EXPECT_EQ(t.cy, 62);
  EXPECT_TRUE(!t.menu.isOrdinal && t.menu.text.empty()) << "no menu";
  EXPECT_TRUE(!t.windowClass.isOrdinal && t.windowClass.text.empty()) << "the system dialog class";
  EXPECT_TRUE(!t.title.isOrdinal && t.title.text.empty()) << "no caption";
  EXPECT_EQ(t.pointSize, 8u);
  EXPECT_TRUE(t.font == u"MS Sans Serif");
  EXPECT_EQ(t.parsedBytes, size_) << "nothing after the last control";
}

TEST_F(ProgressTemplate, ControlsHaveTheirIdsTextsPlacesSizesAndStyles) {
  const Template t = Parse(data_, size_);
  // Fatal, because the loop below indexes three controls.
  ASSERT_EQ(t.controls.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Control& c = t.controls[i];
    const ExpectedControl& e = kControls[i];
    SCOPED_TRACE(e.what);
    EXPECT_EQ(c.style, e.style);
    EXPECT_EQ(c.exStyle, 0u);
    EXPECT_EQ(c.x, e.x);
    EXPECT_EQ(c.y, e.y);
    EXPECT_EQ(c.cx, e.cx);
    EXPECT_EQ(c.cy, e.cy);
    EXPECT_EQ(c.id, e.id);
    if (e.classOrdinal != 0) {
      EXPECT_TRUE(c.windowClass.isOrdinal);
      EXPECT_EQ(c.windowClass.ordinal, e.classOrdinal);
    } else {
      EXPECT_FALSE(c.windowClass.isOrdinal);
      EXPECT_TRUE(c.windowClass.text == e.className) << "class written exactly, in lower case";
    }
    EXPECT_FALSE(c.title.isOrdinal);
    EXPECT_TRUE(c.title.text == e.text);
    EXPECT_EQ(c.creationBytes, 0u);
  }
}

struct Seen {
  bool initDialog = false;
};

// Only WM_INITDIALOG carries the pointer given to CreateDialogParamW in lParam; other messages use
// lParam differently, so the cast must stay inside this branch. FALSE leaves a message to the
// dialog manager.
INT_PTR CALLBACK RecordingProc(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* seen = reinterpret_cast<Seen*>(lParam);
    seen->initDialog = true;
    return TRUE;
  }
  return FALSE;
}

// Class names are compared without regard to case, as the system does.
std::u16string LowerClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  CharLowerW(name);
  return std::u16string(reinterpret_cast<const char16_t*>(name));
}

std::u16string TextOf(HWND window) {
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

TEST_F(ProgressTemplate, DialogManagerBuildsTheHiddenDialogWithItsThreeControls) {
  // The progress bar's window class must be registered first, or creating the dialog fails on that
  // control.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&controls));
  Seen seen;
  HWND dialog = CreateDialogParamW(library_.get(), L"PROGRESSDLG", nullptr, RecordingProc,
                                   reinterpret_cast<LPARAM>(&seen));
  ASSERT_NE(dialog, nullptr) << GetLastError();
  EXPECT_TRUE(seen.initDialog);
  EXPECT_FALSE(IsWindowVisible(dialog)) << "not shown until the library shows it";
  const auto style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION), DWORD(WS_POPUP)) << "a popup without caption";

  // The dialog manager creates controls in template order, and this walk through the siblings
  // meets them in that order.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const ExpectedControl& e : kControls) {
    SCOPED_TRACE(e.what);
    ASSERT_NE(child, nullptr);
    // Predefined classes are stored as ordinals but report names. A row with another ordinal needs
    // its own case here, since its className would be null.
    const std::u16string expectedClass =
        e.classOrdinal == 0x0080 ? u"button" : e.classOrdinal == 0x0082 ? u"static" : e.className;
    EXPECT_TRUE(LowerClassOf(child) == expectedClass);
    // Narrowed to a WORD so that the label's ID matches 0xFFFF even if it is reported as -1.
    EXPECT_EQ(static_cast<WORD>(GetDlgCtrlID(child)), e.id);
    if (e.id != 1000) {
      EXPECT_TRUE(TextOf(child) == e.text);
    }
    // The progress bar trades WS_BORDER for an extended-style edge of its own.
    const DWORD kept = e.style & ~DWORD(WS_BORDER);
    const auto childStyle = static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE));
    // Tests only that the expected bits are present, as the system may add others.
    EXPECT_EQ(childStyle & kept, kept);
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr) << "no fourth control";
  EXPECT_TRUE(DestroyWindow(dialog));
}

}  // namespace
