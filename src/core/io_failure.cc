#include "core/io_failure.h"

#include <cerrno>

namespace kestrola {

namespace {

constexpr std::string_view kKindNames[kIoFailureKindCount] = {
    "NotFound",
    "PermissionDenied",
    "ConnectionRefused",
    "ConnectionReset",
    "HostUnreachable",
    "NetworkUnreachable",
    "ConnectionAborted",
    "NotConnected",
    "AddrInUse",
    "AddrNotAvailable",
    "NetworkDown",
    "BrokenPipe",
    "AlreadyExists",
    "WouldBlock",
    "NotADirectory",
    "IsADirectory",
    "DirectoryNotEmpty",
    "ReadOnlyFilesystem",
    "FilesystemLoop",
    "StaleNetworkFileHandle",
    "InvalidInput",
    "InvalidData",
    "TimedOut",
    "WriteZero",
    "StorageFull",
    "NotSeekable",
    "QuotaExceeded",
    "FileTooLarge",
    "ResourceBusy",
    "ExecutableFileBusy",
    "Deadlock",
    "CrossesDevices",
    "TooManyLinks",
    "InvalidFilename",
    "ArgumentListTooLong",
    "Interrupted",
    "Unsupported",
    "UnexpectedEof",
    "OutOfMemory",
    "InProgress",
    "Other",
    "Uncategorized",
};

}  // namespace

std::string_view io_failure_kind_name(IoFailureKind kind) {
  return kKindNames[static_cast<int>(kind)];
}

IoFailureKind error_kind_from_os_code(int code) {
  using K = IoFailureKind;
  switch (code) {
    case ENOENT:
      return K::NotFound;
    case EPERM:
    case EACCES:
      return K::PermissionDenied;
    case ECONNREFUSED:
      return K::ConnectionRefused;
    case ECONNRESET:
      return K::ConnectionReset;
    case EHOSTUNREACH:
      return K::HostUnreachable;
    case ENETUNREACH:
      return K::NetworkUnreachable;
    case ECONNABORTED:
      return K::ConnectionAborted;
    case ENOTCONN:
      return K::NotConnected;
    case EADDRINUSE:
      return K::AddrInUse;
    case EADDRNOTAVAIL:
      return K::AddrNotAvailable;
    case ENETDOWN:
      return K::NetworkDown;
    case EPIPE:
      return K::BrokenPipe;
    case EEXIST:
      return K::AlreadyExists;
    case EAGAIN:
      return K::WouldBlock;  // EWOULDBLOCK is the same number on Linux
    case ENOTDIR:
      return K::NotADirectory;
    case EISDIR:
      return K::IsADirectory;
    case ENOTEMPTY:
      return K::DirectoryNotEmpty;
    case EROFS:
      return K::ReadOnlyFilesystem;
    case ELOOP:
      return K::FilesystemLoop;
    case ESTALE:
      return K::StaleNetworkFileHandle;
    case EINVAL:
      return K::InvalidInput;
    case ETIMEDOUT:
      return K::TimedOut;
    case ENOSPC:
      return K::StorageFull;
    case ESPIPE:
      return K::NotSeekable;
    case EDQUOT:
      return K::QuotaExceeded;
    case EFBIG:
      return K::FileTooLarge;
    case EBUSY:
      return K::ResourceBusy;
    case ETXTBSY:
      return K::ExecutableFileBusy;
    case EDEADLK:
      return K::Deadlock;
    case EXDEV:
      return K::CrossesDevices;
    case EMLINK:
      return K::TooManyLinks;
    case ENAMETOOLONG:
      return K::InvalidFilename;
    case E2BIG:
      return K::ArgumentListTooLong;
    case EINTR:
      return K::Interrupted;
    case ENOSYS:
    case EOPNOTSUPP:
      return K::Unsupported;
    case ENOMEM:
      return K::OutOfMemory;
    case EINPROGRESS:
      return K::InProgress;
    default:
      return K::Uncategorized;
  }
}

}  // namespace kestrola
