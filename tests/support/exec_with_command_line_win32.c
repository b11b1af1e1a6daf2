/* Starts a Windows program with a command line chosen freely, which its caller's process API may
 * not allow: a first word that is not the program's path (a drive-relative "C:kestrola.exe"), or
 * a surrogate without its partner, which no UTF-8 command line (Wine's, Python's) can carry.
 *
 *   exec_with_command_line PROGRAM COMMAND_LINE
 *
 * runs PROGRAM with exactly COMMAND_LINE, in which \u{XXXX} stands for the UTF-16 unit of that
 * hexadecimal value, and its own standard streams. Exits with the program's exit code, or 127 if
 * it cannot be started. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* Replaces each \u{XXXX} of `text` by its unit, in place (the result is never longer). */
static void expand_units(wchar_t* text) {
  wchar_t* out = text;
  for (const wchar_t* in = text; *in != L'\0';) {
    wchar_t* end = NULL;
    if (wcsncmp(in, L"\\u{", 3) == 0) {
      const unsigned long unit = wcstoul(in + 3, &end, 16);
      if (end != in + 3 && *end == L'}' && unit <= 0xFFFF) {
        *out++ = (wchar_t)unit;
        in = end + 1;
        continue;
      }
    }
    *out++ = *in++;
  }
  *out = L'\0';
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fputs("usage: exec_with_command_line PROGRAM COMMAND_LINE\n", stderr);
    return 127;
  }
  expand_units(argv[2]);
  /* The program writes where this one does: its standard handles, made inheritable. */
  STARTUPINFOW startup = {.cb = sizeof startup, .dwFlags = STARTF_USESTDHANDLES};
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE* handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
  for (int i = 0; i < 3; ++i) {
    *handles[i] = GetStdHandle(streams[i]);
    SetHandleInformation(*handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[1], argv[2], NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "exec_with_command_line: cannot run the program: error %lu\n", GetLastError());
    return 127;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(process.hProcess, &status);
  return (int)status;
}
