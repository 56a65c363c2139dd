/*
 * Windows type names and constants for builds outside Windows, so that caller code
 * written against <windows.h> compiles unchanged against Rastellox.
 */
#ifndef RASTELLOX_PLATFORM_TYPES_H
#define RASTELLOX_PLATFORM_TYPES_H

#ifdef _WIN32
#error "On Windows include <windows.h> instead."
#endif

#include <stddef.h>
#include <stdint.h>

/* Fixes the width of each integer name, so structures passed between caller and library keep one
   layout on 32-bit and 64-bit hosts. Message parameters and results are pointer-sized, so they can
   carry an address as well as a number. The message, bitmap and progress structures are built from
   these names, and the macros pack or split values held in them. */
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef size_t SIZE_T;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
#ifdef __cplusplus
typedef char16_t WCHAR; /* UTF-16 code unit, as on Windows */
#else
typedef uint_least16_t WCHAR;
#endif
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef void* HMODULE;
typedef void* HINSTANCE;
/* Points to its own incomplete struct, so C++ rejects a HGLOBAL or other void* handle passed as a
   window without a cast. */
typedef struct RxWindow* HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_INVALID_HANDLE 0x8000u
#define GMEM_LOCKCOUNT 0x00FFu
/* Evaluates to 0x0042. GMEM_FIXED is 0, so a fixed block is recognised by GMEM_MOVEABLE being
   clear. */
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu

#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_KEYDOWN 0x0100u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
#define VK_ESCAPE 0x1Bu
#define IDOK 1
#define IDCANCEL 2
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define SW_HIDE 0
#define SW_SHOW 5

#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PROGRESS_CLASSW u"msctls_progress32"
#define ICC_PROGRESS_CLASS 0x00000020u

#define LOWORD(v) ((WORD)(((uintptr_t)(v)) & 0xFFFFu))
/* For 0x00020111 this gives 2 and LOWORD gives 0x0111. */
#define HIWORD(v) ((WORD)((((uintptr_t)(v)) >> 16) & 0xFFFFu))
/* The result is a number in pointer form, cut to 16 bits, and must not be dereferenced as text. */
#define MAKEINTRESOURCEW(i) ((const WCHAR*)(uintptr_t)(WORD)(i))

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

typedef struct tagPBRANGE {
  int iLow;
  int iHigh;
} PBRANGE;

typedef struct tagINITCOMMONCONTROLSEX {
  /* Set to sizeof(INITCOMMONCONTROLSEX) before the call; InitCommonControlsEx returns FALSE
     otherwise. */
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX;

/* The fields add up to 40 bytes without padding, the header size a packed DIB needs. */
typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  /* Holds a converted image's colour-space tag too: 10 for YUV, 12 for CMYK, 0 for RGB. */
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

#define BI_RGB 0u

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#endif /* RASTELLOX_PLATFORM_TYPES_H */
