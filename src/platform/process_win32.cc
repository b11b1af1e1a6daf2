#include <windows.h>

#include "platform/file_descriptor_win32.h"
#include "platform/process.h"

namespace kestrola {

void prepare_process() {
  // Windows has no SIGPIPE: a write to a closed pipe already fails with ERROR_NO_DATA. What it has
  // instead is a dialog box for a drive without a medium; a filter run by git must never wait on
  // one. The mode the process inherited stays, with these added.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool is_terminal(int fd) {
  // _isatty is true for every character device, the NUL device included; only a console is a
  // terminal here. The terminals of git for Windows' shells are pipes and count as none.
  HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  return handle != nullptr && GetConsoleMode(handle, &mode);
}

bool prepare_terminal_styles(int fd) {
  HANDLE handle = handle_of(fd);
  DWORD mode = 0;
  if (handle == nullptr || !GetConsoleMode(handle, &mode))
    return true;
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
    return true;
  // Consoles before Windows 10 refuse the mode. The shells set a console's modes again for each
  // program they start, so the change is not undone at exit.
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

ProgramPathForm program_path_form() {
  return {.separators = "\\/", .executable_suffix = ".exe", .has_drives = true};
}

void detach_standard_input(int /*keep_fd*/) {}

bool close_inherited_descriptors(int /*keep_fd*/) {
  return false;
}

}  // namespace kestrola
