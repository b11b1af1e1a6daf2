// The descriptors are the C runtime's, so that 0, 1 and 2 are the standard streams as everywhere
// else; every read and write goes to the Windows handle beneath one. Bytes pass unchanged: the C
// runtime's text mode, which would turn CR LF into LF and stop reading at a 0x1A byte, is never in
// the way.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/wide_text.h"

namespace kestrola {

namespace {

// ReadFile and WriteFile count in DWORDs; larger requests are simply served in part.
constexpr std::size_t kMaxTransfer = 1u << 30;

// The handle beneath `fd`, or nullptr when the descriptor is not open. The runtime gives -2 for the
// standard streams of a process that has none, and -1 for a descriptor it does not know.
HANDLE handle_of(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2)
    return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

std::int64_t last_error() {
  return -static_cast<std::int64_t>(GetLastError());
}

// A console takes UTF-16, whatever its code page: the text is converted so that every character
// shows as itself. Output to anything else (a pipe to git, a file) stays bytes.
std::int64_t write_console(HANDLE console, const char* data, std::size_t size) {
  const std::u16string units = utf8_to_utf16(std::string_view(data, size));
  std::size_t done = 0;
  while (done < units.size()) {
    const auto count = static_cast<DWORD>(std::min<std::size_t>(units.size() - done, 1u << 15));
    DWORD written = 0;
    if (!WriteConsoleW(console, units.data() + done, count, &written, nullptr))
      return last_error();
    done += written;
  }
  return static_cast<std::int64_t>(size);
}

}  // namespace

void FileDescriptor::reset() {
  if (fd_ >= 0) {
    ::_close(fd_);
    fd_ = -1;
  }
}

std::int64_t FdSource::read_some(char* buffer, std::size_t capacity) {
  HANDLE handle = handle_of(fd_);
  if (handle == nullptr)
    return -static_cast<std::int64_t>(ERROR_INVALID_HANDLE);
  DWORD count = 0;
  if (ReadFile(handle, buffer, static_cast<DWORD>(std::min(capacity, kMaxTransfer)), &count,
               nullptr)) {
    return count;
  }
  // A pipe whose writer has closed its end has simply come to its end.
  if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
    return 0;
  return last_error();
}

std::int64_t FdSink::write_some(const char* data, std::size_t size) {
  HANDLE handle = handle_of(fd_);
  if (handle == nullptr)
    return -static_cast<std::int64_t>(ERROR_INVALID_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode))
    return write_console(handle, data, size);
  DWORD count = 0;
  if (!WriteFile(handle, data, static_cast<DWORD>(std::min(size, kMaxTransfer)), &count, nullptr))
    return last_error();
  return count;
}

}  // namespace kestrola
