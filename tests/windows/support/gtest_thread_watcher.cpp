// On Windows, GoogleTest keeps its per-thread state (the SCOPED_TRACE stack,
// the failure reporter) with a watcher thread for each thread that uses it,
// started the first time it does. Every thread gets a record from the library's
// thread-attach notification, so a watcher started in the middle of a test would
// look like a block the operation under test left behind. The main thread's
// watcher is started here, before main, and its record awaited, so that it is
// part of every baseline.
#include <gtest/gtest.h>
#include <windows.h>

#include "block_hooks.h"
#include "platform/testing/block_instruments.h"

namespace {

const bool g_mainThreadWatched = [] {
  const bool recorded = rx_threads_get_records != 0 || GetModuleHandleW(L"Rastellox.dll") != nullptr;
  const size_t before = RxLiveBlockCount();
  { const testing::ScopedTrace trace(__FILE__, __LINE__, "start the main thread's watcher"); }
  // The new thread makes its record when it first runs, which on a busy machine
  // can be a while after it was created.
  for (int waited = 0; recorded && RxLiveBlockCount() == before && waited < 10000; ++waited) Sleep(1);
  return true;
}();

}  // namespace
