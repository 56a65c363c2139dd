// The operating-system services the library is built on, as one internal
// interface. Two backends implement it: platform/posix (our own global memory
// blocks, thread-local storage, window model and module loading) and
// platform/win32 (the real Windows functions). Library code calls only these and
// never tests which system it runs on.
//
// Every function has the semantics of the Windows function of the same name;
// the constants are the Windows values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rx::os {

using Handle = void*;       // HGLOBAL, HANDLE
using Module = void*;       // HMODULE / HINSTANCE
using Window = void*;       // HWND
using Proc = void (*)();    // what GetProcAddress returns, cast by the caller
using DialogProc = intptr_t (*)(Window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- Global memory blocks ------------------------------------------------------
inline constexpr uint32_t kMoveable = 0x0002;
inline constexpr uint32_t kZeroInit = 0x0040;
inline constexpr uint32_t kGhnd = kMoveable | kZeroInit;  // movable, zero-filled
inline constexpr uint32_t kGptr = kZeroInit;              // fixed, zero-filled

Handle GlobalAlloc(uint32_t flags, size_t bytes);
void* GlobalLock(Handle block);
bool GlobalUnlock(Handle block);
Handle GlobalFree(Handle block);  // null on success
size_t GlobalSize(Handle block);
// For a block the library fills completely (every byte, padding included) before
// anyone else reads it: GlobalAlloc with the same flags, counted and failed as
// GlobalAlloc is, but the bytes are unspecified rather than zero or a pattern, so
// that a reused block is not cleared only to be overwritten.
Handle GlobalAllocForOverwrite(uint32_t flags, size_t bytes);

// ---- Load and thread notifications -------------------------------------------------
// What the system tells a loaded library, with the reasons a DLL entry point
// receives. The backend delivers them (the DLL entry point on Windows; elsewhere
// the library's load and unload and the exit of a thread that holds storage) to
// the one handler the library registers; with none registered (a program that
// links the platform layer alone) nothing is notified.
inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;
inline constexpr uint32_t kThreadAttach = 2;
inline constexpr uint32_t kThreadDetach = 3;
// Returns 1 to accept the notification, 0 to refuse it (a refused process
// attach fails the load).
using NotificationHandler = int (*)(Module instance, uint32_t reason, void* reserved);
void SetNotificationHandler(NotificationHandler handler);
// The registered handler's answer; 1 when there is none.
int Notify(Module instance, uint32_t reason, void* reserved);

// ---- Thread-local storage, process facts -----------------------------------------
inline constexpr uint32_t kTlsOutOfIndexes = 0xFFFFFFFFu;
uint32_t TlsAlloc();
void* TlsGetValue(uint32_t index);
bool TlsSetValue(uint32_t index, void* value);
bool TlsFree(uint32_t index);
uint32_t GetVersion();
[[noreturn]] void ExitThread(uint32_t exitCode);

// ---- Modules -------------------------------------------------------------------
// Paths and names are UTF-16 on both systems; the posix backend converts them.
Module GetModuleHandleW(const char16_t* name);  // null name: the host executable
// Writes at most `capacity` units including the terminator; returns units written.
uint32_t GetModuleFileNameW(Module module, char16_t* path, uint32_t capacity);
Module LoadLibraryW(const char16_t* path);
Proc GetProcAddress(Module module, const char* name);
bool FreeLibrary(Module module);
// The library's own file name ("Rastellox.dll", or the shared object's name) and
// the parameter dialog provider's ("Panelkitx.dll", or its shared object).
const char16_t* LibraryFileName();
const char16_t* ProviderFileName();

// ---- Files ---------------------------------------------------------------------
// const rather than constexpr: a reinterpret_cast is not a constant expression.
inline const Handle kInvalidFile = reinterpret_cast<Handle>(~uintptr_t{0});
// Opens an existing file for reading, unshared (CreateFileW with GENERIC_READ,
// share mode 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL). kInvalidFile on failure.
Handle OpenFileForReading(const char16_t* path);
bool ReadFile(Handle file, void* buffer, uint32_t bytes, uint32_t* bytesRead);
bool CloseHandle(Handle file);

// ---- Text ----------------------------------------------------------------------
// MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, ...): the system's 8-bit code page
// (on posix the locale's encoding, normally UTF-8) to UTF-16. Returns the units
// written, 0 on failure.
int MultiByteToWideChar(const char* text, int bytes, char16_t* out, int capacity);

// ---- Windows, dialogs and the message pump ----------------------------------------
inline constexpr uint32_t kWmInitDialog = 0x0110;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kIdCancel = 2;
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kPbmSetStep = kWmUser + 4;
inline constexpr uint32_t kPbmStepIt = kWmUser + 5;
inline constexpr uint32_t kPbmSetRange32 = kWmUser + 6;
inline constexpr int kSwShow = 5;
inline constexpr int kProgressBarId = 1000;

// CreateDialogParamW(instance, template name, parent, proc, param).
Window CreateDialogParamW(Module instance, const char16_t* templateName, Window parent,
                          DialogProc proc, intptr_t param);
bool DestroyWindow(Window window);
bool EnableWindow(Window window, bool enable);  // returns whether it was disabled before
bool IsWindowEnabled(Window window);
bool ShowWindow(Window window, int command);
bool UpdateWindow(Window window);
intptr_t SendDlgItemMessageW(Window dialog, int itemId, uint32_t message, uintptr_t wParam,
                             intptr_t lParam);
// One PeekMessageW(PM_REMOVE) over the calling thread's whole queue, then, unless
// IsDialogMessageW(dialog) takes it, TranslateMessage and DispatchMessageW.
// Returns false when the queue was empty.
bool PumpOneMessage(Window dialog);

}  // namespace rx::os
