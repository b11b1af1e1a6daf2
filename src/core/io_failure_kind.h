// The named kinds of I/O error, shared by the error values and the platform's classification of
// its own error codes.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

namespace kestrola {

/// The named kinds of I/O error, each once, in their fixed order: the enumeration, the names shown
/// in reports and the count all come from this list. Each X(Kind) stands for one kind.
#define KESTROLA_IO_FAILURE_KINDS(X) \
  X(NotFound)                        \
  X(PermissionDenied)                \
  X(ConnectionRefused)               \
  X(ConnectionReset)                 \
  X(HostUnreachable)                 \
  X(NetworkUnreachable)              \
  X(ConnectionAborted)               \
  X(NotConnected)                    \
  X(AddrInUse)                       \
  X(AddrNotAvailable)                \
  X(NetworkDown)                     \
  X(BrokenPipe)                      \
  X(AlreadyExists)                   \
  X(WouldBlock)                      \
  X(NotADirectory)                   \
  X(IsADirectory)                    \
  X(DirectoryNotEmpty)               \
  X(ReadOnlyFilesystem)              \
  X(FilesystemLoop)                  \
  X(StaleNetworkFileHandle)          \
  X(InvalidInput)                    \
  X(InvalidData)                     \
  X(TimedOut)                        \
  X(WriteZero)                       \
  X(StorageFull)                     \
  X(NotSeekable)                     \
  X(QuotaExceeded)                   \
  X(FileTooLarge)                    \
  X(ResourceBusy)                    \
  X(ExecutableFileBusy)              \
  X(Deadlock)                        \
  X(CrossesDevices)                  \
  X(TooManyLinks)                    \
  X(InvalidFilename)                 \
  X(ArgumentListTooLong)             \
  X(Interrupted)                     \
  X(Unsupported)                     \
  X(UnexpectedEof)                   \
  X(OutOfMemory)                     \
  X(InProgress)                      \
  X(Other)                           \
  X(Uncategorized)

enum class IoFailureKind : std::uint8_t {
#define KESTROLA_ENUMERATOR(kind) kind,
  KESTROLA_IO_FAILURE_KINDS(KESTROLA_ENUMERATOR)
#undef KESTROLA_ENUMERATOR
};

/// Every kind, in order.
#define KESTROLA_KIND(kind) IoFailureKind::kind,
inline constexpr IoFailureKind kIoFailureKinds[] = {KESTROLA_IO_FAILURE_KINDS(KESTROLA_KIND)};
#undef KESTROLA_KIND

inline constexpr int kIoFailureKindCount = static_cast<int>(std::size(kIoFailureKinds));

/// The kind's name exactly as it is shown in reports, e.g. "BrokenPipe".
std::string_view io_failure_kind_name(IoFailureKind kind);

}  // namespace kestrola
