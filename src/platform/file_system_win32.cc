// Paths arrive as UTF-8 (converted from the UTF-16 command line) and go to the wide-character
// functions, so that every name opens whatever the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/wide_text.h"

namespace kestrola {

namespace {

std::wstring wide_path(const std::string& path) {
  const std::u16string units = utf8_to_utf16(path);
  return std::wstring(units.begin(), units.end());
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

bool is_regular_file(const std::string& path) {
  // Opening with no access right at all asks only about the file, follows symbolic links like
  // stat(2), and with backup semantics opens a directory too, so that it can be told apart.
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  // Devices (NUL, CON, COM1) and pipes are not disk files; a directory is one without being a file.
  BY_HANDLE_FILE_INFORMATION information;
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(handle, &information) &&
                       (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  CloseHandle(handle);
  return regular;
}

Result<FileDescriptor, IoFailure> open_for_reading(const std::string& path) {
  // The wide path outlives the call: freeing it between the call and GetLastError could change
  // the code. Without security attributes the handle is not inherited by child processes.
  const std::wstring wide = wide_path(path);
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return IoFailure::from_os_code(static_cast<int>(GetLastError()));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return IoFailure::from_os_code(ERROR_TOO_MANY_OPEN_FILES);
  }
  return FileDescriptor(fd);
}

}  // namespace kestrola
