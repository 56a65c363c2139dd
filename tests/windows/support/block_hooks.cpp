// Counting and fault injection for global memory blocks in Windows test programs.
//
// The Linux platform layer counts blocks and injects failures itself. On Windows
// the blocks are the system's, and Rastellox.dll must export nothing but its own
// functions, so test programs get the same instrumentation here: before anything
// else runs, the program's import slots for GlobalAlloc, GlobalLock and
// GlobalFree (and those of Rastellox.dll, when the program is linked against it)
// are pointed at counting versions. Every call the program, its tests or the
// library makes is then seen, exactly as on Linux.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "block_hooks.h"
#include "platform/testing/block_instruments.h"

namespace {

using AllocFn = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using LockFn = LPVOID(WINAPI*)(HGLOBAL);
using FreeFn = HGLOBAL(WINAPI*)(HGLOBAL);

// All constant-initialised: they are used before the program's constructors run.
AllocFn g_systemAlloc = nullptr;
LockFn g_systemLock = nullptr;
FreeFn g_systemFree = nullptr;

std::atomic<long long> g_liveBlocks{0};
std::atomic<unsigned> g_allocations{0};
std::atomic<unsigned> g_locks{0};

struct Injection {
  std::atomic<unsigned> at{0};  // 0: off
  std::atomic<bool> persistent{false};

  bool Fails(unsigned attempt) const {
    const unsigned n = at.load();
    return n != 0 && (attempt == n || (persistent.load() && attempt > n));
  }
};
Injection g_allocFailure;
Injection g_lockFailure;

HGLOBAL WINAPI CountingGlobalAlloc(UINT flags, SIZE_T bytes) {
  if (g_allocFailure.Fails(++g_allocations)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HGLOBAL block = g_systemAlloc(flags, bytes);
  if (block) ++g_liveBlocks;
  return block;
}

LPVOID WINAPI CountingGlobalLock(HGLOBAL block) {
  if (g_lockFailure.Fails(++g_locks)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return g_systemLock(block);
}

HGLOBAL WINAPI CountingGlobalFree(HGLOBAL block) {
  HGLOBAL result = g_systemFree(block);
  if (block && !result) --g_liveBlocks;
  return result;
}

void* ReplacementFor(const char* name) {
  if (std::strcmp(name, "GlobalAlloc") == 0) return reinterpret_cast<void*>(&CountingGlobalAlloc);
  if (std::strcmp(name, "GlobalLock") == 0) return reinterpret_cast<void*>(&CountingGlobalLock);
  if (std::strcmp(name, "GlobalFree") == 0) return reinterpret_cast<void*>(&CountingGlobalFree);
  return nullptr;
}

// Points the module's import slots for the three functions at the counting ones.
void HookImports(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (dll->OriginalFirstThunk == 0) continue;  // no names to match against
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      void* replacement = ReplacementFor(reinterpret_cast<const char*>(byName->Name));
      if (!replacement) continue;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
    }
  }
}

void InstallHooks() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  g_systemAlloc = reinterpret_cast<AllocFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalAlloc")));
  g_systemLock = reinterpret_cast<LockFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalLock")));
  g_systemFree = reinterpret_cast<FreeFn>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GlobalFree")));
  HookImports(GetModuleHandleW(nullptr));
  if (HMODULE library = GetModuleHandleW(L"Rastellox.dll")) HookImports(library);
}

// A TLS callback runs at process attach before the C run time starts, so the
// hooks are in place before any constructor or DllMain of the program allocates.
// (Rastellox.dll, when linked, was attached just before: its first record is not
// counted.) The callbacks run in the order of their section names: .CRT$XLE
// comes after the run time's own (.CRT$XLC, .CRT$XLD).
void NTAPI OnProcessEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_PROCESS_ATTACH) InstallHooks();
}

}  // namespace

void RxHookBlockFunctions(HMODULE module) { HookImports(module); }

extern "C" volatile int rx_threads_get_records = 0;

extern "C" {

__attribute__((section(".CRT$XLE"), used)) PIMAGE_TLS_CALLBACK rx_block_hooks_callback = OnProcessEvent;

size_t RxLiveBlockCount(void) { return static_cast<size_t>(g_liveBlocks.load()); }

void RxFailAllocation(unsigned n, int persistent) {
  g_allocFailure.persistent = persistent != 0;
  g_allocFailure.at = n;
  g_allocations = 0;
  g_locks = 0;
}

void RxFailLock(unsigned n, int persistent) {
  g_lockFailure.persistent = persistent != 0;
  g_lockFailure.at = n;
  g_allocations = 0;
  g_locks = 0;
}

unsigned RxAllocationCount(void) { return g_allocations.load(); }

unsigned RxLockCount(void) { return g_locks.load(); }

}  // extern "C"
