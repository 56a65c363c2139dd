// The block counting and fault injection of the Windows test programs
// (RxLiveBlockCount, RxFail*: rastellox/platform_memory.h) cover the program
// and, when it is linked against it, Rastellox.dll from the start.
#pragma once

#include <windows.h>

// Extends them to a module loaded later (a DLL opened with LoadLibraryW): its
// GlobalAlloc, GlobalLock and GlobalFree calls are counted and can be made to fail
// from now on. Blocks it made before are not counted.
void RxHookBlockFunctions(HMODULE module);

// Set at process attach by the thread notifications of programs that link the
// library's objects: every thread of such a program gets a record.
extern "C" volatile int rx_threads_get_records;
