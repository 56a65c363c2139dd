/*
 * A small window model for hosts outside Windows, enough for the progress dialog:
 * owner windows that can be enabled and disabled, a message queue per thread,
 * the progress bar class (which, as with the common controls on Windows, the host
 * must register before a progress dialog can be created), and the dialog's
 * controls, whose state a host can read back.
 */
#ifndef RASTELLOX_PLATFORM_WINDOWS_H
#define RASTELLOX_PLATFORM_WINDOWS_H

#include "rastellox/platform_types.h"

#ifndef RX_PLATFORM_API
#define RX_PLATFORM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the progress bar class for this process (ICC_PROGRESS_CLASS). */
RX_PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_PLATFORM_WINDOWS_H */
