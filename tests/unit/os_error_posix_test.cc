#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"

namespace kestrola {
namespace {

TEST(IoFailureKind, OsCodesMapByTheTable) {
  using K = IoFailureKind;
  const std::pair<int, K> table[] = {
      {2, K::NotFound},
      {1, K::PermissionDenied},
      {13, K::PermissionDenied},
      {111, K::ConnectionRefused},
      {104, K::ConnectionReset},
      {113, K::HostUnreachable},
      {101, K::NetworkUnreachable},
      {103, K::ConnectionAborted},
      {107, K::NotConnected},
      {98, K::AddrInUse},
      {99, K::AddrNotAvailable},
      {100, K::NetworkDown},
      {32, K::BrokenPipe},
      {17, K::AlreadyExists},
      {11, K::WouldBlock},
      {20, K::NotADirectory},
      {21, K::IsADirectory},
      {39, K::DirectoryNotEmpty},
      {30, K::ReadOnlyFilesystem},
      {40, K::FilesystemLoop},
      {116, K::StaleNetworkFileHandle},
      {22, K::InvalidInput},
      {110, K::TimedOut},
      {28, K::StorageFull},
      {29, K::NotSeekable},
      {122, K::QuotaExceeded},
      {27, K::FileTooLarge},
      {16, K::ResourceBusy},
      {26, K::ExecutableFileBusy},
      {35, K::Deadlock},
      {18, K::CrossesDevices},
      {31, K::TooManyLinks},
      {36, K::InvalidFilename},
      {7, K::ArgumentListTooLong},
      {4, K::Interrupted},
      {38, K::Unsupported},
      {95, K::Unsupported},
      {12, K::OutOfMemory},
      {115, K::InProgress},
      // Everything else, including 0, negative numbers and codes past the table.
      {0, K::Uncategorized},
      {5, K::Uncategorized},
      {9, K::Uncategorized},
      {-1, K::Uncategorized},
      {123, K::Uncategorized},
      {4096, K::Uncategorized},
  };
  for (const auto& [code, kind] : table)
    EXPECT_EQ(error_kind_from_os_code(code), kind) << code;
}

TEST(IoFailureKind, OnlyEpipeIsABrokenPipe) {
  for (int code = -5; code < 200; ++code) {
    EXPECT_EQ(error_kind_from_os_code(code) == IoFailureKind::BrokenPipe, code == EPIPE) << code;
  }
}

}  // namespace
}  // namespace kestrola
