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
#include "platform/file_descriptor_win32.h"
#include "platform/wide_text.h"

namespace kestrola {

namespace {

// ReadFile and WriteFile count in DWORDs; larger requests are simply served in part.
constexpr std::size_t kMaxTransfer = 1u << 30;

// A failed call's code, negated; read it right after the call, before anything else can set it.
std::int64_t negated(DWORD error) {
  return -static_cast<std::int64_t>(error);
}

// Consoles before Windows 8 pass each write through one 64 KiB buffer: 32,768 units fit in it.
// No more bytes than that are taken per call; they never make more units than bytes.
constexpr std::size_t kMaxConsoleWrite = 1u << 15;

// A console takes UTF-16, whatever its code page: the text is converted so that every character
// shows as itself. Output to anything else (a pipe to git, a file) stays bytes. Like write(2), it
// may take less than it was given: a piece that ends where a character ends, so that no character
// (a pair of surrogates above all) is split between two calls and shown as two replacements.
std::int64_t write_console(HANDLE console, const char* data, std::size_t size) {
  const std::string_view bytes(data, size);
  const std::size_t taken = utf8_prefix_length_at_character_end(bytes, kMaxConsoleWrite);
  const std::u16string units = utf8_to_utf16(bytes.substr(0, taken));
  std::size_t done = 0;
  while (done < units.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(console, units.data() + done, static_cast<DWORD>(units.size() - done),
                       &written, nullptr)) {
      return negated(GetLastError());
    }
    // A console that takes nothing and says it succeeded would take nothing again: the write
    // fails, as one of 0 bytes does (WriteZero).
    if (written == 0)
      return 0;
    done += written;
  }
  return static_cast<std::int64_t>(taken);
}

}  // namespace

HANDLE handle_of(int fd) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle == -1 || handle == -2)
    return nullptr;
  return reinterpret_cast<HANDLE>(handle);
}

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
  const DWORD error = GetLastError();
  // A pipe whose writer has closed its end has simply come to its end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
    return 0;
  return negated(error);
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
    return negated(GetLastError());
  return count;
}

}  // namespace kestrola
