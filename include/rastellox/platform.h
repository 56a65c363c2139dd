/*
 * The platform services Rastellox offers its callers outside Windows, under their
 * Windows names: global memory blocks for images, and a small window model (owner
 * windows, a per-thread message queue, the progress bar class) for the progress
 * dialog. On Windows the real system functions are used instead.
 */
#ifndef RASTELLOX_PLATFORM_H
#define RASTELLOX_PLATFORM_H

#ifdef _WIN32
/* The system has them all. */
#include <windows.h>
#include <commctrl.h>

#include "rastellox/platform_memory.h"
#else
#include "rastellox/platform_types.h"
#include "rastellox/platform_memory.h"
#include "rastellox/platform_windows.h"
#endif

#endif /* RASTELLOX_PLATFORM_H */
