/* Presses Ctrl-C on a console program at a chosen moment:
 *   console_interrupt RESULT COMMAND TEXT [DELAY_MS]
 * starts COMMAND on this process's console, waits until TEXT shows on the console
 * screen (a progress line of the phase to interrupt), waits DELAY_MS more, sends
 * Ctrl-C to the console and writes "seen sent exit-code" to the file RESULT.
 * The console must be a real one (under Wine: a terminal, e.g. through script). */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

static int ScreenShows(HANDLE screen, const wchar_t* text) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return 0;
  DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, read = 0;
  wchar_t* chars = calloc(cells + 1, sizeof(wchar_t));
  if (!chars) return 0;
  COORD origin = {0, 0};
  ReadConsoleOutputCharacterW(screen, chars, cells, origin, &read);
  int found = wcsstr(chars, text) != NULL;
  free(chars);
  return found;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  STARTUPINFOW startup = {sizeof startup};
  PROCESS_INFORMATION child;
  if (!CreateProcessW(NULL, argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) return 3;
  /* Ignored from here on by this process only: a child inherits the flag, so it
     is set after the child has started. */
  SetConsoleCtrlHandler(NULL, TRUE);
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  int seen = 0;
  for (int polls = 0; polls < 12000 && !seen; ++polls) {
    if (WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0) break;
    seen = ScreenShows(screen, argv[3]);
    if (!seen) Sleep(5);
  }
  if (seen && argc > 4) Sleep((DWORD)_wtoi(argv[4]));
  int sent = seen && WaitForSingleObject(child.hProcess, 0) != WAIT_OBJECT_0 &&
             GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  WaitForSingleObject(child.hProcess, 120000);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  FILE* result = _wfopen(argv[1], L"wb");
  if (!result) return 4;
  fprintf(result, "%d %d %lu\n", seen, sent, (unsigned long)code);
  fclose(result);
  return 0;
}
