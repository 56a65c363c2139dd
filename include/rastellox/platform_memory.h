/*
 * Global memory blocks, with the semantics of the Windows functions of the same
 * names: movable blocks are reached through a handle and locked to get a pointer;
 * each lock is counted and must be matched by an unlock.
 *
 * A null handle, a freed handle or a handle these functions never made fails
 * cleanly (null pointer, zero size, GMEM_INVALID_HANDLE) instead of crashing,
 * also once its memory serves a newer block. Blocks have exactly the size asked
 * for (GlobalSize); below 1 MiB each is a heap allocation of that size, so a
 * memory checker sees a one-byte overrun. Blocks allocated without GMEM_ZEROINIT
 * are filled with a non-zero pattern so that code relying on zeroed memory shows
 * up. Freed blocks of 1 MiB and more (images) are kept for reuse, a few of them
 * and at most 256 MiB in all, and cleared again as the next allocation's flags
 * say; the memory goes back to the system when an allocation would otherwise
 * fail and when the library is unloaded.
 */
#ifndef RASTELLOX_PLATFORM_MEMORY_H
#define RASTELLOX_PLATFORM_MEMORY_H

#ifdef _WIN32
/* On Windows the block functions are the system's own (<windows.h>). */
#include <windows.h>
#define RX_PLATFORM_API
#else
#include "rastellox/platform_types.h"

#define RX_PLATFORM_API __attribute__((visibility("default")))
#endif

/* GlobalFlags of a movable block of 0 bytes, which has no memory to lock. */
#ifndef GMEM_DISCARDED
#define GMEM_DISCARDED 0x4000u
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifndef _WIN32
/* GMEM_MOVEABLE makes a handle to lock; otherwise the block is fixed and the
 * handle is its pointer. A block of 0 bytes can be made, but not locked. */
RX_PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
/* Pointer to a movable block's bytes, adding one to its lock count; a fixed block's
 * own pointer. Null for a bad handle or a block of 0 bytes. */
RX_PLATFORM_API void* GlobalLock(HGLOBAL block);
/* Takes one from the lock count. Non-zero while the block is still locked after
 * it; FALSE once it is unlocked, and for a block that was not locked or is fixed. */
RX_PLATFORM_API BOOL GlobalUnlock(HGLOBAL block);
/* Returns null on success, the handle itself when it could not be freed. */
RX_PLATFORM_API HGLOBAL GlobalFree(HGLOBAL block);
RX_PLATFORM_API SIZE_T GlobalSize(HGLOBAL block);
/* Lock count in the low byte (GMEM_LOCKCOUNT), GMEM_DISCARDED for a movable block
 * of 0 bytes, 0 for a fixed block; GMEM_INVALID_HANDLE for a bad handle. */
RX_PLATFORM_API UINT GlobalFlags(HGLOBAL block);
#endif

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_PLATFORM_MEMORY_H */
