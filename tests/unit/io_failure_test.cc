#include "core/io_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kestrola {
namespace {

TEST(IoFailureKind, NamesFollowTheFixedOrder) {
  const char* expected[kIoFailureKindCount] = {"NotFound",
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
                                               "Uncategorized"};
  for (int i = 0; i < kIoFailureKindCount; ++i) {
    EXPECT_EQ(io_failure_kind_name(static_cast<IoFailureKind>(i)), expected[i]) << i;
  }
}

TEST(DescribeOsCode, UsesTheCLibraryTextsAndItsFallback) {
  EXPECT_EQ(describe_os_code(EPIPE), "Broken pipe");
  EXPECT_EQ(describe_os_code(0), "Success");
  EXPECT_EQ(describe_os_code(9999), "Unknown error 9999");
  EXPECT_EQ(describe_os_code(-3), "Unknown error -3");
}

}  // namespace
}  // namespace kestrola
