// The named kinds of I/O error, shared by the error values and the platform's classification of
// its own error codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestrola {

/// The named kinds of I/O error, in their fixed order.
enum class IoFailureKind : std::uint8_t {
  NotFound,
  PermissionDenied,
  ConnectionRefused,
  ConnectionReset,
  HostUnreachable,
  NetworkUnreachable,
  ConnectionAborted,
  NotConnected,
  AddrInUse,
  AddrNotAvailable,
  NetworkDown,
  BrokenPipe,
  AlreadyExists,
  WouldBlock,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ReadOnlyFilesystem,
  FilesystemLoop,
  StaleNetworkFileHandle,
  InvalidInput,
  InvalidData,
  TimedOut,
  WriteZero,
  StorageFull,
  NotSeekable,
  QuotaExceeded,
  FileTooLarge,
  ResourceBusy,
  ExecutableFileBusy,
  Deadlock,
  CrossesDevices,
  TooManyLinks,
  InvalidFilename,
  ArgumentListTooLong,
  Interrupted,
  Unsupported,
  UnexpectedEof,
  OutOfMemory,
  InProgress,
  Other,
  Uncategorized,
};

inline constexpr int kIoFailureKindCount = 42;

/// The kind's name exactly as it is shown in reports, e.g. "BrokenPipe".
std::string_view io_failure_kind_name(IoFailureKind kind);

}  // namespace kestrola
