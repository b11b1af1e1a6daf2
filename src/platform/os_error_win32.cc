#include <windows.h>

#include "platform/os_error.h"
#include "platform/wide_text.h"

namespace kestrola {

static_assert(kBrokenPipeCode == ERROR_NO_DATA);

namespace {

// Codes of newer SDKs than MinGW-w64's headers know; the values are fixed.
constexpr DWORD kErrorDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr DWORD kErrorDiskQuotaExceeded = 1295;     // ERROR_DISK_QUOTA_EXCEEDED

}  // namespace

std::string os_error_description(int code) {
  // The whole message, however long: the system's texts have no fixed limit, and cutting one would
  // leave half a character.
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::u16string units;
  if (message != nullptr) {
    units.assign(message, message + length);
    LocalFree(message);
  }
  // Every system message ends in a line break, which has no place inside the report's quotes. Its
  // full stop is part of the sentence and stays.
  while (!units.empty() && (units.back() == u'\r' || units.back() == u'\n' || units.back() == u' '))
    units.pop_back();
  if (units.empty())
    return "Unknown error " + std::to_string(code);
  return utf16_to_utf8(units);
}

IoFailureKind error_kind_from_os_code(int code) {
  using K = IoFailureKind;
  if (code < 0)
    return K::Uncategorized;
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return K::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
      return K::PermissionDenied;
    case ERROR_CONNECTION_REFUSED:
      return K::ConnectionRefused;
    case ERROR_HOST_UNREACHABLE:
      return K::HostUnreachable;
    case ERROR_NETWORK_UNREACHABLE:
      return K::NetworkUnreachable;
    case ERROR_CONNECTION_ABORTED:
      return K::ConnectionAborted;
    case ERROR_BROKEN_PIPE:         // reading or writing a pipe whose other end is closed
    case ERROR_NO_DATA:             // writing a pipe that is being closed
    case ERROR_PIPE_NOT_CONNECTED:  // writing a pipe whose reader has gone (Wine says this)
      return K::BrokenPipe;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return K::AlreadyExists;
    case ERROR_DIRECTORY:
      return K::NotADirectory;
    case kErrorDirectoryNotSupported:
      return K::IsADirectory;
    case ERROR_DIR_NOT_EMPTY:
      return K::DirectoryNotEmpty;
    case ERROR_WRITE_PROTECT:
      return K::ReadOnlyFilesystem;
    case ERROR_CANT_RESOLVE_FILENAME:
      return K::FilesystemLoop;
    case ERROR_INVALID_PARAMETER:
      return K::InvalidInput;
    case ERROR_SEM_TIMEOUT:
    case WAIT_TIMEOUT:
    case ERROR_TIMEOUT:
      return K::TimedOut;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return K::StorageFull;
    case ERROR_SEEK_ON_DEVICE:
      return K::NotSeekable;
    case kErrorDiskQuotaExceeded:
      return K::QuotaExceeded;
    case ERROR_FILE_TOO_LARGE:
      return K::FileTooLarge;
    case ERROR_BUSY:
    case ERROR_SHARING_VIOLATION:  // another program holds the file open without sharing it
    case ERROR_LOCK_VIOLATION:
      return K::ResourceBusy;
    case ERROR_POSSIBLE_DEADLOCK:
      return K::Deadlock;
    case ERROR_NOT_SAME_DEVICE:
      return K::CrossesDevices;
    case ERROR_TOO_MANY_LINKS:
      return K::TooManyLinks;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return K::InvalidFilename;
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SUPPORTED:
      return K::Unsupported;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return K::OutOfMemory;
    default:
      return K::Uncategorized;
  }
}

}  // namespace kestrola
