/*
 * A small window model for hosts outside Windows, enough for the progress dialog:
 * owner windows that can be enabled and disabled, a message queue per thread,
 * the progress bar class (which, as with the common controls on Windows, the host
 * must register before a progress dialog can be created), and the dialog's
 * controls, whose state a host can read back.
 *
 * Functions that Windows has carry its name and behave as it does, within the
 * limits written beside them. Rx-prefixed functions have no Windows counterpart a
 * host could use here: creating an owner window, unregistering the progress class,
 * reading a control's template rectangle, watching progress bars (a presenter) and
 * requesting Cancel from a signal handler.
 *
 * Windows belong to the thread that created them. Only that thread can send them
 * messages, dispatch their messages or destroy them; any thread can post to them
 * and query them. No function here blocks except GetMessageW.
 */
#ifndef RASTELLOX_PLATFORM_WINDOWS_H
#define RASTELLOX_PLATFORM_WINDOWS_H

#include "rastellox/platform_types.h"

#ifndef RX_PLATFORM_API
#define RX_PLATFORM_API __attribute__((visibility("default")))
#endif

/* Values Windows defines that the window model uses; platform_types.h holds the
 * rest (WM_QUIT, WM_COMMAND, the PBM_ messages, ...). */
#ifndef WM_ENABLE
#define WM_ENABLE 0x000Au
#endif
#ifndef BM_CLICK
#define BM_CLICK 0x00F5u
#endif
#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif
#ifndef VK_RETURN
#define VK_RETURN 0x0Du
#endif
#ifndef GWL_STYLE
#define GWL_STYLE (-16)
#endif
#ifndef GWL_ID
#define GWL_ID (-12)
#endif
#ifndef GWLP_USERDATA
#define GWLP_USERDATA (-21)
#endif
#ifndef WS_POPUP
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_BORDER 0x00800000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#endif
#ifndef DS_MODALFRAME
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define DS_CENTER 0x0800u
#endif
#ifndef PBS_SMOOTH
#define PBS_SMOOTH 0x0001u
#endif
#ifndef SS_LEFT
#define SS_LEFT 0x0000u
#endif
#ifndef MAKEWPARAM
#define MAKEWPARAM(low, high) ((WPARAM)(DWORD)(((DWORD)(WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
#define MAKELPARAM(low, high) ((LPARAM)(DWORD)(((DWORD)(WORD)(low)) | (((DWORD)(WORD)(high)) << 16)))
#endif

/* Repeating an identical typedef is allowed, should platform_types.h add it. */
typedef intptr_t LONG_PTR;

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Classes ------------------------------------------------------------------ */

/* Registers the progress bar class "msctls_progress32" for this process when
 * dwICC holds ICC_PROGRESS_CLASS. FALSE for a null argument or a wrong dwSize. */
RX_PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
/* Withdraws that registration (for tests of the unregistered case); windows of the
 * class that exist keep working. TRUE when the class was registered. */
RX_PLATFORM_API BOOL RxUnregisterProgressClass(void);

/* ---- Windows -------------------------------------------------------------------- */

/* A visible, enabled top-level window of the calling thread whose messages go to
 * `proc` (DefWindowProcW when null): the owner a host passes to the library. */
RX_PLATFORM_API HWND RxCreateWindow(WNDPROC proc);
/* Default handling: WM_CLOSE destroys the window; everything else returns 0. */
RX_PLATFORM_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* A modeless dialog from one of the library's templates ("PROGRESSDLG"). The
 * instance is not consulted: the templates are built in. Null when the template is
 * unknown, a control's class is not registered, the parent is not a window, or the
 * procedure destroyed the dialog while it was being initialised. */
RX_PLATFORM_API HWND CreateDialogParamW(HINSTANCE instance, const WCHAR* templateName,
                                        HWND parent, DLGPROC proc, LPARAM initParam);
/* Destroys the window's owned windows, then the window and its controls, each
 * getting WM_DESTROY. Only the creating thread can destroy a window. */
RX_PLATFORM_API BOOL DestroyWindow(HWND window);
RX_PLATFORM_API BOOL IsWindow(HWND window);
/* Returns non-zero when the window was disabled before. WM_ENABLE on a change. */
RX_PLATFORM_API BOOL EnableWindow(HWND window, BOOL enable);
RX_PLATFORM_API BOOL IsWindowEnabled(HWND window);
/* SW_HIDE hides, any other command shows. Returns non-zero when it was visible. */
RX_PLATFORM_API BOOL ShowWindow(HWND window, int command);
/* Visible, together with every window it is a control of. */
RX_PLATFORM_API BOOL IsWindowVisible(HWND window);
/* Has the window "painted": the presenter is told about its progress bars. */
RX_PLATFORM_API BOOL UpdateWindow(HWND window);
/* A control's dialog, or a top-level window's owner. */
RX_PLATFORM_API HWND GetParent(HWND window);
RX_PLATFORM_API HWND GetDlgItem(HWND dialog, int itemId);
RX_PLATFORM_API int GetDlgCtrlID(HWND window);
/* The control with the keyboard focus on the calling thread, or null. */
RX_PLATFORM_API HWND GetFocus(void);
/* Copy the window's text or class name, truncated to capacity - 1 units and always
 * terminated; return the units copied. */
RX_PLATFORM_API int GetWindowTextW(HWND window, WCHAR* text, int capacity);
RX_PLATFORM_API int GetClassNameW(HWND window, WCHAR* name, int capacity);
/* GWL_STYLE, GWL_ID and GWLP_USERDATA; only GWLP_USERDATA can be set. */
RX_PLATFORM_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
RX_PLATFORM_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
/* The window's rectangle in dialog units as its template gives it: for a dialog
 * x = y = 0 and its size; for a control its place in the dialog. FALSE for a
 * window made without a template. */
typedef struct RxTemplateRect {
  int x;
  int y;
  int cx;
  int cy;
} RxTemplateRect;
RX_PLATFORM_API BOOL RxGetTemplateRect(HWND window, RxTemplateRect* rect);

/* ---- Messages ------------------------------------------------------------------- */

/* Calls the window's procedure at once. 0 for a window of another thread. */
RX_PLATFORM_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
RX_PLATFORM_API LRESULT SendDlgItemMessageW(HWND dialog, int itemId, UINT message,
                                            WPARAM wParam, LPARAM lParam);
/* Queues the message for the window's thread (a null window: the calling thread).
 * Any thread may post. FALSE when the window does not exist. */
RX_PLATFORM_API BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Queues WM_QUIT with the exit code for the calling thread. */
RX_PLATFORM_API void PostQuitMessage(int exitCode);
/* The calling thread's first queued message matching the filter: `window` null for
 * any, (HWND)-1 for messages posted to no window, otherwise that window and its
 * controls; `first`..`last` a message range, 0..0 for all. Messages are kept in the
 * order they were posted, WM_QUIT included. PM_REMOVE takes the message out. */
RX_PLATFORM_API BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
/* Like PeekMessageW with PM_REMOVE, but waits for a message. 0 for WM_QUIT, -1 for
 * a null MSG pointer or a filter window that does not exist. */
RX_PLATFORM_API BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
/* There is no keyboard layout: no character messages are made. Returns FALSE. */
RX_PLATFORM_API BOOL TranslateMessage(const MSG* message);
/* Sends the message to its window's procedure. Keyboard and mouse messages for a
 * disabled window (or a control of a disabled dialog) are dropped. */
RX_PLATFORM_API LRESULT DispatchMessageW(const MSG* message);
/* Takes a message meant for the dialog or its controls: Esc becomes WM_COMMAND
 * IDCANCEL and Enter WM_COMMAND IDOK, sent to the dialog; anything else is
 * dispatched. FALSE (the message is not taken) for any other window. */
RX_PLATFORM_API BOOL IsDialogMessageW(HWND dialog, MSG* message);

/* ---- Cancel from a signal handler -------------------------------------------------- */

/* Only sets a flag, so it may be called from a signal handler (Ctrl-C) or any
 * thread. The next PeekMessageW or GetMessageW on a thread that has a dialog open
 * posts WM_COMMAND IDCANCEL to that thread's newest dialog, so the pump cancels the
 * work. The request waits while no dialog is open. */
RX_PLATFORM_API void RxRequestCancel(void);
/* Drops a request not yet delivered. */
RX_PLATFORM_API void RxClearCancelRequest(void);

/* ---- Presenting progress bars ---------------------------------------------------- */

#define RX_PROGRESS_CREATED 1   /* a bar now exists (its dialog is not yet shown) */
#define RX_PROGRESS_UPDATED 2   /* range, position or visibility changed, or a repaint */
#define RX_PROGRESS_DESTROYED 3 /* the bar is gone; its handle is no longer valid */

typedef struct RxProgressInfo {
  HWND bar;
  HWND dialog; /* the window the bar is a control of */
  UINT event;  /* RX_PROGRESS_... */
  int low;
  int high;
  int pos;
  BOOL visible; /* IsWindowVisible(bar) */
} RxProgressInfo;

typedef void (*RXPROGRESSPRESENTER)(void* context, const RxProgressInfo* info);

/* One presenter for the process (null removes it). It is called on the bar's
 * thread, with no lock of the model held, so it may call any function here (for
 * instance post WM_COMMAND IDCANCEL to info->dialog). A call already under way on
 * another thread may still finish after the presenter is replaced. */
RX_PLATFORM_API void RxSetProgressPresenter(RXPROGRESSPRESENTER presenter, void* context);

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_PLATFORM_WINDOWS_H */
