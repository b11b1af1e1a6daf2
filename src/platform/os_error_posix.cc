#include <cerrno>
#include <cstring>

#include "platform/os_error.h"
#include "platform/os_error_posix.h"

namespace kestrola {

namespace {

// strerror_r comes in two forms: the standard one returns a status and fills the buffer; the GNU
// one, which glibc declares whenever _GNU_SOURCE is on (always for g++), returns the text, which
// may be a constant string instead of the buffer. Overloading takes whichever this library has.
[[maybe_unused]] const char* description_text(int status, const char* buffer) {
  // Unknown codes (EINVAL) and a short buffer (ERANGE) still leave a usable text on the libraries
  // that fill it; the caller falls back when one leaves it empty.
  (void)status;
  return buffer;
}
[[maybe_unused]] const char* description_text(const char* text, const char* /*buffer*/) {
  return text;
}

}  // namespace

std::string description_from_text(const char* text, int code) {
  const std::size_t length = text == nullptr ? 0 : strnlen(text, kDescriptionLimit);
  if (length == 0)
    return "Unknown error " + std::to_string(code);
  return std::string(text, length);
}

std::string os_error_description(int code) {
  char buffer[kDescriptionLimit + 1] = {};
  return description_from_text(description_text(strerror_r(code, buffer, sizeof buffer), buffer),
                               code);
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
      return K::WouldBlock;  // EWOULDBLOCK is the same number on Linux, macOS and FreeBSD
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
