// The exception firewall of the C exports. No exception may leave a C function:
// a caller written in C, or another language, has no way to catch it, and the
// host process would end. Every export runs its body through GuardExport; an
// exception from inside (in practice std::bad_alloc from a container, a string or
// the window model) stops at the export, which records its out-of-memory status
// and returns what a failed call returns. Blocks, locks, the progress dialog and
// the window table's lock are held by owners (frame/block.h, ProgressLoop,
// TableLock), which give them back as the exception unwinds to the guard.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "frame/status_codes.h"
#include "frame/thread_context.h"

namespace rx {

// Which status word a failed export records its code in.
enum class ExportStatusWord { kNone, kColor, kFilter };

// Records `code` in the calling thread's status word; nothing for kNone.
// Never throws (the thread's record is made without the C++ heap).
inline void RecordExportFailure(ExportStatusWord word, uint32_t code) noexcept {
  if (word == ExportStatusWord::kNone) return;
  ThreadContext& ctx = CurrentThreadContext();
  if (word == ExportStatusWord::kColor) {
    ctx.lastColorError = code;
  } else {
    ctx.lastFilterError = code;
  }
}

// Runs `body`; when it throws, calls `onFailure` (which must not throw) and
// returns `fallback` instead.
template <class Body, class OnFailure>
auto GuardExportWith(std::type_identity_t<std::invoke_result_t<Body&>> fallback,
                     OnFailure&& onFailure, Body&& body) noexcept -> std::invoke_result_t<Body&> {
  try {
    return body();
  } catch (...) {
    onFailure();
    return fallback;
  }
}

// The usual form: on an exception the export's status word gets `code` and the
// export returns `fallback`.
template <class Body>
auto GuardExport(ExportStatusWord word, uint32_t code,
                 std::type_identity_t<std::invoke_result_t<Body&>> fallback, Body&& body) noexcept
    -> std::invoke_result_t<Body&> {
  return GuardExportWith(
      fallback, [word, code]() noexcept { RecordExportFailure(word, code); }, body);
}

// The exports without a status word (the platform's functions, the per-pixel
// conversions): on an exception they return `fallback`.
template <class Body>
auto GuardPlainExport(std::type_identity_t<std::invoke_result_t<Body&>> fallback,
                      Body&& body) noexcept -> std::invoke_result_t<Body&> {
  return GuardExportWith(
      fallback, []() noexcept {}, body);
}

// The exports that report in lastFilterError, whose out-of-memory code is 1.
template <class Body>
auto GuardFilterExport(std::type_identity_t<std::invoke_result_t<Body&>> fallback,
                       Body&& body) noexcept -> std::invoke_result_t<Body&> {
  return GuardExport(ExportStatusWord::kFilter, Code(FilterStatus::kOutOfMemory), fallback, body);
}

// The exports that report in lastColorError, with the code the operation uses
// for an allocation that failed.
template <class Body>
auto GuardColorExport(ColorStatus code, std::type_identity_t<std::invoke_result_t<Body&>> fallback,
                      Body&& body) noexcept -> std::invoke_result_t<Body&> {
  return GuardExport(ExportStatusWord::kColor, Code(code), fallback, body);
}

// For exports that return nothing.
template <class Body>
void GuardVoidExport(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace rx
