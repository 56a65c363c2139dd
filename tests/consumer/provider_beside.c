/* The parameter dialog provider is looked for beside the library's own file.
 * Run with librastellox.so.12 and libPanelkitx.so in one folder that the loader
 * reaches only through this program's run path (no LD_LIBRARY_PATH, no
 * unversioned librastellox.so link): Desaturate with the parameter dialog
 * (uiMode 2) then leaves status 0 only if the library found its own folder;
 * without the provider it goes on without the dialog and leaves status 7. */
#include <rastellox/rastellox.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  const SIZE_T size = 40 + 4;
  HGLOBAL dib = GlobalAlloc(GHND, size);
  BYTE* bytes = (BYTE*)GlobalLock(dib);
  BITMAPINFOHEADER header;
  memset(&header, 0, sizeof header);
  header.biSize = 40;
  header.biWidth = 1;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 24;
  memcpy(bytes, &header, sizeof header);
  GlobalUnlock(dib);

  HGLOBAL grey = Desaturate(dib, 2, NULL);
  const DWORD status = GetLastColorConvertError();
  GlobalFree(dib);
  if (grey == NULL || status != 0) {
    fprintf(stderr, "provider_beside: Desaturate with the dialog: %s, status %lu (7: no provider)\n",
            grey ? "done" : "failed", (unsigned long)status);
    return 1;
  }
  GlobalFree(grey);
  printf("provider_beside: the provider beside the library was found\n");
  return 0;
}
