/*
 * Every replaced operator new goes through AllocateOrThrow or AllocateOrNull, which first ask
 * ShouldFail and only then reach malloc or posix_memalign. The decision rests on a per-thread
 * counter that Arm resets and Disarm leaves readable through Calls. All memory comes from the C
 * allocator, so every operator delete is a plain free.
 */
#include "heap_faults.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace rxtest::heap {
namespace {

struct ThreadState {
  // Set by the first Arm and never cleared, so a thread that has not armed leaves ShouldFail at
  // its first test.
  bool counting = false;
  bool failing = false;
  bool persistent = false;
  unsigned target = 0;
  unsigned calls = 0;
};

// Trivially constructed: safe to touch from operator new before anything else
// of the thread exists.
thread_local ThreadState state;

// Whether this allocation is the one (or one of those) to fail.
bool ShouldFail() {
  if (!state.counting) return false;
  // Counted before the decision, so a failed call is included. With target 3, calls 1 and 2
  // succeed and 3 fails; call 4 succeeds again unless persistent is set.
  ++state.calls;
  if (!state.failing) return false;
  return state.calls == state.target || (state.persistent && state.calls > state.target);
}

void* Allocate(std::size_t bytes, std::size_t alignment) {
  // malloc(0) may return null, which the callers would take for exhausted memory.
  if (bytes == 0) bytes = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
  void* p = nullptr;
  return posix_memalign(&p, alignment, bytes) == 0 ? p : nullptr;
}

void* AllocateOrThrow(std::size_t bytes, std::size_t alignment) {
  // Decided before anything is allocated, so an injected failure has nothing to release.
  if (ShouldFail()) throw std::bad_alloc();
  void* p = Allocate(bytes, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateOrNull(std::size_t bytes, std::size_t alignment) noexcept {
  if (ShouldFail()) return nullptr;
  return Allocate(bytes, alignment);
}

}  // namespace

void Arm(unsigned n, bool persistent) {
  state.calls = 0;
  state.target = n;
  state.persistent = persistent;
  // With n = 0 the thread only counts. Left on, a persistent run would fail from the first call,
  // as 1 > 0.
  state.failing = n != 0;
  state.counting = true;
}

void Disarm() { state.failing = false; }

unsigned Calls() { return state.calls; }

}  // namespace rxtest::heap

using rxtest::heap::AllocateOrNull;
using rxtest::heap::AllocateOrThrow;

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n, kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, kPlain);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, kPlain);
}
void* operator new(std::size_t n, std::align_val_t a) { return AllocateOrThrow(n, std::size_t(a)); }
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, std::size_t(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, std::size_t(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(n, std::size_t(a));
}

// free accepts memory from both malloc and posix_memalign, so size and alignment can be ignored.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
