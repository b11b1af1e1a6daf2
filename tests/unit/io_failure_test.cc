#include "core/io_failure.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrola
