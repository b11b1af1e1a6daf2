// The POSIX platform's error codes: the errno names, whose numbers differ between Linux, macOS and
// FreeBSD, and the C library's texts for them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core/io_failure.h"
#include "core/quote_text.h"
#include "core/run_error.h"
#include "platform/os_error.h"
#include "platform/os_error_posix.h"
#include "platform/retry.h"
#include "support/string_text_sink.h"

namespace kestrola {
namespace {

TEST(IoFailureKind, OsCodesMapByTheTable) {
  using K = IoFailureKind;
  const std::pair<int, K> table[] = {
      {ENOENT, K::NotFound},
      {EPERM, K::PermissionDenied},
      {EACCES, K::PermissionDenied},
      {ECONNREFUSED, K::ConnectionRefused},
      {ECONNRESET, K::ConnectionReset},
      {EHOSTUNREACH, K::HostUnreachable},
      {ENETUNREACH, K::NetworkUnreachable},
      {ECONNABORTED, K::ConnectionAborted},
      {ENOTCONN, K::NotConnected},
      {EADDRINUSE, K::AddrInUse},
      {EADDRNOTAVAIL, K::AddrNotAvailable},
      {ENETDOWN, K::NetworkDown},
      {EPIPE, K::BrokenPipe},
      {EEXIST, K::AlreadyExists},
      {EAGAIN, K::WouldBlock},
      {EWOULDBLOCK, K::WouldBlock},
      {ENOTDIR, K::NotADirectory},
      {EISDIR, K::IsADirectory},
      {ENOTEMPTY, K::DirectoryNotEmpty},
      {EROFS, K::ReadOnlyFilesystem},
      {ELOOP, K::FilesystemLoop},
      {ESTALE, K::StaleNetworkFileHandle},
      {EINVAL, K::InvalidInput},
      {ETIMEDOUT, K::TimedOut},
      {ENOSPC, K::StorageFull},
      {ESPIPE, K::NotSeekable},
      {EDQUOT, K::QuotaExceeded},
      {EFBIG, K::FileTooLarge},
      {EBUSY, K::ResourceBusy},
      {ETXTBSY, K::ExecutableFileBusy},
      {EDEADLK, K::Deadlock},
      {EXDEV, K::CrossesDevices},
      {EMLINK, K::TooManyLinks},
      {ENAMETOOLONG, K::InvalidFilename},
      {E2BIG, K::ArgumentListTooLong},
      {EINTR, K::Interrupted},
      {ENOSYS, K::Unsupported},
      {EOPNOTSUPP, K::Unsupported},
      {ENOMEM, K::OutOfMemory},
      {EINPROGRESS, K::InProgress},
      // Everything else, including 0, negative numbers and codes past the table.
      {0, K::Uncategorized},
      {EIO, K::Uncategorized},
      {EBADF, K::Uncategorized},
      {-1, K::Uncategorized},
      {4096, K::Uncategorized},
  };
  for (const auto& [code, kind] : table)
    EXPECT_EQ(error_kind_from_os_code(code), kind) << code;
}

TEST(IoFailureKind, OnlyEpipeIsABrokenPipe) {
  EXPECT_EQ(kBrokenPipeCode, EPIPE);
  for (int code = -5; code < 200; ++code) {
    EXPECT_EQ(error_kind_from_os_code(code) == IoFailureKind::BrokenPipe, code == EPIPE) << code;
  }
}

TEST(PlatformCodes, InterruptedIsNegatedEintr) {
  EXPECT_EQ(kInterrupted, -EINTR);
}

TEST(DescribeOsCode, IsTheCLibrarysTextForEveryCode) {
  // Whatever the library says, known codes, 0 and unknown ones alike; glibc, for one, calls 0
  // "Success" and 9999 "Unknown error 9999", macOS "Undefined error: 0" and "Unknown error: 9999".
  for (int code : {EPIPE, ENOENT, EACCES, ENOSPC, EIO, 0, 9999, -3}) {
    EXPECT_EQ(os_error_description(code), std::strerror(code)) << code;
  }
}

TEST(RunErrorText, OsErrorsUsersMeet) {
  // On Linux: Os { code: 13, kind: PermissionDenied, message: "Permission denied" } and so on.
  const std::pair<int, const char*> table[] = {
      {EACCES, "PermissionDenied"},
      {ENOENT, "NotFound"},
      {EIO, "Uncategorized"},
      {ENOSPC, "StorageFull"},
  };
  for (const auto& [code, kind] : table) {
    const std::string text =
        testing::run_error_text(RunError::io_error(IoFailure::from_os_code(code)));
    EXPECT_EQ(text, "IoError(Os { code: " + std::to_string(code) + ", kind: " + kind +
                        ", message: \"" + std::strerror(code) + "\" })");
  }
}

TEST(DescribeOsCode, IsCutAt127Bytes) {
  // No C library here says that much, so the cut is seen on texts made for it.
  const std::string long_text(300, 'x');
  const std::string two_byte_character = "\xC3\xA9";  // é
  const struct {
    std::string text;
    std::string description;
  } cases[] = {
      {long_text, long_text.substr(0, 127)},
      {long_text.substr(0, 127), long_text.substr(0, 127)},
      {long_text.substr(0, 128), long_text.substr(0, 127)},
      // The first NUL ends the text.
      {std::string("No space\0left", 14), "No space"},
      // Nothing left: the description says so itself.
      {"", "Unknown error 7"},
      // A cut inside a character keeps its first byte.
      {std::string(126, 'a') + two_byte_character, std::string(126, 'a') + "\xC3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(description_from_text(c.text.c_str(), 7), c.description) << c.text.size();
  EXPECT_EQ(description_from_text(nullptr, 7), "Unknown error 7");

  // In the report, the half character becomes U+FFFD.
  const std::string report = testing::quoted_text(
      description_from_text((std::string(126, 'a') + two_byte_character).c_str(), 7));
  EXPECT_EQ(report, "\"" + std::string(126, 'a') + "\uFFFD\"");
}

}  // namespace
}  // namespace kestrola
