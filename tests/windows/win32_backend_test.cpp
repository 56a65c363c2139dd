// The Win32 platform backend, linked into this program with the library frame:
// the notifications reach the frame through the program's TLS callback, the block
// instrumentation sees every call, and each rx::os function behaves as the
// Windows function it wraps.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "frame/thread_context.h"
#include "platform/os.h"
#include "platform/testing/block_instruments.h"

namespace {

// memcmp covers padding as well as fields, so the reference record is cleared with memset, which
// zeroes padding too.
bool IsAllZero(const rx::ThreadContext& context) {
  rx::ThreadContext zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&zero, &context, sizeof zero) == 0;
}

TEST(Notifications, EveryThreadHasAZeroRecordFromItsStartAndFreesItAtItsEnd) {
  // Taken before the threads exist, so the later checks measure just their two records.
  const size_t live = RxLiveBlockCount();
  std::atomic<int> ready{0};
  std::atomic<bool> release{false};
  rx::ThreadContext* records[2] = {};
  auto body = [&](int t) {
    RxFailAllocation(0, 0);  // restart the counts
    rx::ThreadContext& context = rx::CurrentThreadContext();
    records[t] = &context;
    EXPECT_TRUE(IsAllZero(context));
    // The threads store 5 and 6, distinct and nonzero, so a record shared by both would show up in
    // the check after the release.
    context.lastColorError = static_cast<uint32_t>(t + 5);
    ++ready;
    while (!release) std::this_thread::yield();
    EXPECT_EQ(rx::CurrentThreadContext().lastColorError, static_cast<uint32_t>(t + 5));
  };
  std::thread first(body, 0), second(body, 1);
  while (ready < 2) std::this_thread::yield();
  // Read only once both threads have raised ready, after each restarted the counts and fetched its
  // record: zero means the fetch itself allocated nothing.
  EXPECT_EQ(RxAllocationCount(), 0u) << "the records were made at thread attach";
  // Both threads are still spinning on release here, so neither record can have been freed yet.
  EXPECT_EQ(RxLiveBlockCount(), live + 2);
  EXPECT_NE(records[0], records[1]);
  release = true;
  first.join();
  second.join();
  EXPECT_EQ(RxLiveBlockCount(), live) << "thread detach freed both";
}

TEST(Notifications, TheProgramIsTheModuleAndHoldsTheDialogTemplate) {
  // GetModuleHandleW(nullptr) is the running executable, the module that the TLS callback hands to
  // the frame.
  EXPECT_EQ(rx::ModuleInstance(), GetModuleHandleW(nullptr));
  EXPECT_NE(FindResourceW(static_cast<HMODULE>(rx::ModuleInstance()), L"PROGRESSDLG",
                          MAKEINTRESOURCEW(5) /* RT_DIALOG */),
            nullptr);
}

TEST(BlockInstrumentation, SeesTheLibrarysCallsAndTheProgramsAlike) {
  const size_t live = RxLiveBlockCount();
  RxFailAllocation(2, 0);
  HGLOBAL a = rx::os::GlobalAlloc(rx::os::kGhnd, 8);
  HGLOBAL b = GlobalAlloc(GHND, 8);  // the second allocation fails
  HGLOBAL c = GlobalAlloc(GHND, 8);
  // The failed call counts too, hence 3. This must be read before the next RxFailAllocation, which
  // restarts the count.
  EXPECT_EQ(RxAllocationCount(), 3u);
  RxFailAllocation(0, 0);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  // Only a and c exist; the failed b adds no block.
  EXPECT_EQ(RxLiveBlockCount(), live + 2);

  // Both locks below are to fail, one through the wrapper and one called directly, and both still
  // count as calls.
  RxFailLock(1, 1);
  EXPECT_EQ(rx::os::GlobalLock(a), nullptr);
  EXPECT_EQ(GlobalLock(c), nullptr);
  EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 0u) << "a failed lock leaves no lock behind";
  EXPECT_EQ(RxLockCount(), 2u);
  RxFailLock(0, 0);
  EXPECT_NE(GlobalLock(a), nullptr);
  EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 1u);
  GlobalUnlock(a);

  // GlobalFree returns null on success. The routes are crossed: a came from the wrapper and is
  // freed directly, c the other way round, so the live count has to follow both.
  EXPECT_EQ(GlobalFree(a), nullptr);
  EXPECT_EQ(rx::os::GlobalFree(c), nullptr);
  EXPECT_EQ(RxLiveBlockCount(), live);
}

TEST(Win32Backend, BlocksAreMovableZeroFilledAndCountTheirLocks) {
  // An odd size, so that a size rounded up to some alignment would show in the GlobalSize check.
  HGLOBAL block = rx::os::GlobalAlloc(rx::os::kGhnd, 37);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(rx::os::GlobalSize(block), 37u);
  auto* bytes = static_cast<uint8_t*>(rx::os::GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(static_cast<void*>(bytes), block) << "a movable block is reached through its handle";
  for (int i = 0; i < 37; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(rx::os::GlobalLock(block), bytes);
  EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
  // GlobalUnlock reports whether locks remain, not success: the count goes 2 to 1 (true), then 1
  // to 0 (false).
  EXPECT_TRUE(rx::os::GlobalUnlock(block)) << "still locked once";
  EXPECT_FALSE(rx::os::GlobalUnlock(block));
  EXPECT_EQ(rx::os::GlobalFree(block), nullptr);

  void* fixed = rx::os::GlobalAlloc(rx::os::kGptr, 16);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(rx::os::GlobalLock(fixed), fixed) << "a fixed block is its own pointer";
  EXPECT_EQ(rx::os::GlobalFree(fixed), nullptr);
}

TEST(Win32Backend, ThreadStorageIsPerThreadAndExitThreadSetsTheCode) {
  const uint32_t index = rx::os::TlsAlloc();
  ASSERT_NE(index, rx::os::kTlsOutOfIndexes);
  // Only the address matters, as a value no other thread would hold; the integer is never read.
  int mine = 0;
  ASSERT_TRUE(rx::os::TlsSetValue(index, &mine));
  // A slot starts out null in a new thread, whatever other threads have stored under the same
  // index.
  std::thread([index] { EXPECT_EQ(rx::os::TlsGetValue(index), nullptr); }).join();
  EXPECT_EQ(rx::os::TlsGetValue(index), &mine);
  EXPECT_TRUE(rx::os::TlsFree(index));
  EXPECT_EQ(rx::os::GetVersion(), GetVersion());

  // ExitThread does not return, so the lambda needs no return statement. The raw handle is kept to
  // read the exit code.
  HANDLE thread = CreateThread(
      nullptr, 0, [](void*) -> DWORD { rx::os::ExitThread(5); }, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Without the wait, GetExitCodeThread could report STILL_ACTIVE (259) instead of 5.
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(code, 5u);
}

TEST(Win32Backend, ModulesAreFoundLoadedAndReleased) {
  EXPECT_TRUE(std::u16string(rx::os::LibraryFileName()) == u"Rastellox.dll");
  EXPECT_TRUE(std::u16string(rx::os::ProviderFileName()) == u"Panelkitx.dll");
  EXPECT_EQ(rx::os::GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));

  char16_t path[MAX_PATH];
  const uint32_t length = rx::os::GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  // Depends on the name the test program is built under; renaming the executable breaks this
  // check.
  EXPECT_NE(std::u16string(path, length).find(u"windows_backend_test.exe"), std::u16string::npos);

  EXPECT_EQ(rx::os::LoadLibraryW(u"rx-no-such-module.dll"), nullptr);
  // kernel32.dll is already loaded in the process, so this load and the FreeLibrary below leave it
  // mapped.
  rx::os::Module kernel = rx::os::LoadLibraryW(u"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(rx::os::GetProcAddress(kernel, "GetVersion")),
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(kernel), "GetVersion")));
  EXPECT_EQ(rx::os::GetProcAddress(kernel, "rxNoSuchFunction"), nullptr);
  EXPECT_TRUE(rx::os::FreeLibrary(kernel));
}

// A file in the temporary folder, removed at the end.
class TemporaryFile {
 public:
  // With 0 as its number, GetTempFileNameW picks an unused name and creates the file;
  // CREATE_ALWAYS then empties and fills it. The handle shares nothing, so it must be closed
  // before a test can open the path.
  explicit TemporaryFile(const std::string& content) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"rxk", 0, path_);
    HANDLE file = CreateFileW(path_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
  }
  // The test has to close its own handle first: Windows refuses to delete a file that is open
  // without delete sharing.
  ~TemporaryFile() { DeleteFileW(path_); }
  // wchar_t is 16 bits on Windows, so both types have the same units. The pointer is good only
  // while this object lives.
  const char16_t* path() const { return reinterpret_cast<const char16_t*>(path_); }

 private:
  wchar_t path_[MAX_PATH] = {};
};

TEST(Win32Backend, FilesOpenUnsharedAndReadToTheirEnd) {
  TemporaryFile kernel("3\n1 2 1\n");
  rx::os::Handle file = rx::os::OpenFileForReading(kernel.path());
  ASSERT_NE(file, rx::os::kInvalidFile);
  EXPECT_EQ(rx::os::OpenFileForReading(kernel.path()), rx::os::kInvalidFile)
      << "share mode 0: no second reader while the first is open";

  char buffer[16] = {};
  uint32_t read = 0;
  // The file holds 8 bytes: 5 are read here, the next request for 16 gets the remaining 3, and the
  // one after succeeds with 0.
  EXPECT_TRUE(rx::os::ReadFile(file, buffer, 5, &read));
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(std::string(buffer, 5), "3\n1 2");
  EXPECT_TRUE(rx::os::ReadFile(file, buffer, 16, &read));
  EXPECT_EQ(read, 3u);
  EXPECT_TRUE(rx::os::ReadFile(file, buffer, 16, &read));
  EXPECT_EQ(read, 0u) << "end of file";
  EXPECT_TRUE(rx::os::ReadFile(file, buffer, 1, nullptr)) << "the count may be left out";
  EXPECT_TRUE(rx::os::CloseHandle(file));

  EXPECT_EQ(rx::os::OpenFileForReading(u"C:\\rx-no-such-folder\\kernel.txt"), rx::os::kInvalidFile);
}

TEST(Win32Backend, TextWidensInTheAnsiCodePage) {
  char16_t wide[16] = {};
  // A length of -1 means the text ends at its terminator, which is then converted and counted: 8
  // characters and 1 make 9.
  EXPECT_EQ(rx::os::MultiByteToWideChar("blur.krn", -1, wide, 16), 9) << "with the terminator";
  EXPECT_TRUE(std::u16string(wide) == u"blur.krn");
  EXPECT_EQ(rx::os::MultiByteToWideChar("blur.krn", -1, nullptr, 0), 9) << "size query";
  EXPECT_EQ(rx::os::MultiByteToWideChar("blur.krn", -1, wide, 4), 0) << "too small";
}

struct DialogLog {
  int initDialogs = 0;
  intptr_t initParam = 0;
  int userMessages = 0;
};
// The dialog procedure is a plain function that captures nothing, so it reports to the test
// through this global, which the test resets before creating the dialog.
DialogLog g_log;

// Returning 1 for WM_INITDIALOG lets the system set the initial focus; 0 for the rest means not
// handled, and the dialog's default processing goes on.
intptr_t LoggingProc(rx::os::Window, uint32_t message, uintptr_t, intptr_t lParam) {
  if (message == WM_INITDIALOG) {
    ++g_log.initDialogs;
    g_log.initParam = lParam;
    return 1;
  }
  if (message == WM_USER + 7) ++g_log.userMessages;
  return 0;
}

TEST(Win32Backend, DialogsAreCreatedDrivenAndPumped) {
  // The progress bar's window class must be registered before a dialog containing one is created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
  ASSERT_TRUE(InitCommonControlsEx(&controls));
  HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(owner, nullptr);

  g_log = {};
  rx::os::Window dialog = rx::os::CreateDialogParamW(rx::ModuleInstance(), u"PROGRESSDLG", owner,
                                                     LoggingProc, 1234);
  ASSERT_NE(dialog, nullptr);
  // WM_INITDIALOG is sent during creation, so it is already logged without any pumping.
  EXPECT_EQ(g_log.initDialogs, 1);
  EXPECT_EQ(g_log.initParam, 1234);

  // EnableWindow returns whether the window was disabled before the call, not whether the call
  // worked.
  EXPECT_FALSE(rx::os::EnableWindow(owner, false)) << "was enabled before";
  EXPECT_FALSE(rx::os::IsWindowEnabled(owner));
  EXPECT_TRUE(rx::os::EnableWindow(owner, true)) << "was disabled before";
  EXPECT_TRUE(rx::os::IsWindowEnabled(owner));

  EXPECT_FALSE(rx::os::ShowWindow(dialog, rx::os::kSwShow)) << "was hidden";
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(dialog)));
  EXPECT_TRUE(rx::os::UpdateWindow(dialog));

  // With a range of 0 to 201 and a step of 1, a single step leaves the position at 1. PBM_GETRANGE
  // with FALSE asks for the upper limit.
  rx::os::SendDlgItemMessageW(dialog, rx::os::kProgressBarId, rx::os::kPbmSetRange32, 0, 201);
  rx::os::SendDlgItemMessageW(dialog, rx::os::kProgressBarId, rx::os::kPbmSetStep, 1, 0);
  rx::os::SendDlgItemMessageW(dialog, rx::os::kProgressBarId, rx::os::kPbmStepIt, 0, 0);
  EXPECT_EQ(rx::os::SendDlgItemMessageW(dialog, rx::os::kProgressBarId, PBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(rx::os::SendDlgItemMessageW(dialog, rx::os::kProgressBarId, PBM_GETRANGE, FALSE, 0), 201);

  // Other messages (painting, activation) may come and go at any time, so the
  // queue is pumped until empty rather than one message at a time.
  PostMessageW(static_cast<HWND>(dialog), WM_USER + 7, 0, 0);
  while (rx::os::PumpOneMessage(dialog)) {
  }
  EXPECT_EQ(g_log.userMessages, 1) << "the dialog's message reached its procedure";
  // WM_QUIT is delivered once no other posted messages wait; the loop must take it and still end
  // on the empty queue.
  PostQuitMessage(3);
  while (rx::os::PumpOneMessage(dialog)) {
  }
  MSG left;
  EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "WM_QUIT is taken like any message, and not left for the host";
  // A new thread has a message queue of its own, so nothing from the dialog can reach it.
  std::thread([] { EXPECT_FALSE(rx::os::PumpOneMessage(nullptr)) << "an empty queue"; }).join();

  // The dialog goes first, because destroying an owner also destroys the windows it owns and would
  // leave this handle invalid.
  EXPECT_TRUE(rx::os::DestroyWindow(dialog));
  EXPECT_TRUE(DestroyWindow(owner));
}

}  // namespace
