#include "core/run_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kestrola {
namespace {

std::string text_of(const RunError& error) {
  std::string out;
  render_run_error(error, out);
  return out;
}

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

TEST(RunErrorText, ReportsUsersMeet) {
  const std::pair<RunError, const char*> table[] = {
      {RunError::arg_not_a_file("missing.inv"), R"(ArgNotAFile("missing.inv"))"},
      {RunError::io_error(IoFailure::from_os_code(13)),
       R"(IoError(Os { code: 13, kind: PermissionDenied, message: "Permission denied" }))"},
      {RunError::io_error(IoFailure::from_os_code(2)),
       R"(IoError(Os { code: 2, kind: NotFound, message: "No such file or directory" }))"},
      {RunError::io_error(IoFailure::from_os_code(5)),
       R"(IoError(Os { code: 5, kind: Uncategorized, message: "Input/output error" }))"},
      {RunError::io_error(IoFailure::with_message(IoFailureKind::InvalidData,
                                                  "stream did not contain valid UTF-8")),
       R"(IoError(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }))"},
      {RunError::io_error(IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream")),
       R"(IoError(Custom { kind: InvalidInput, error: "corrupt deflate stream" }))"},
      {RunError::io_error(IoFailure::from_os_code(28)),
       R"(IoError(Os { code: 28, kind: StorageFull, message: "No space left on device" }))"},
      {RunError::io_error(
           IoFailure::with_message(IoFailureKind::WriteZero, "failed to write whole buffer")),
       R"(IoError(Error { kind: WriteZero, message: "failed to write whole buffer" }))"},
      {RunError::unknown_encoding("# The remainder of this file is compressed using bzip2.\r\n"),
       R"(UnknownEncoding("# The remainder of this file is compressed using bzip2.\r\n"))"},
      {RunError::unknown_encoding(""), R"(UnknownEncoding(""))"},
      {RunError::io_error(IoFailure::from_kind(IoFailureKind::BrokenPipe)),
       "IoError(Kind(BrokenPipe))"},
      // Payloads are quoted with escapes.
      {RunError::arg_not_a_file("a\"b\\c\td"), R"(ArgNotAFile("a\"b\\c\td"))"},
      {RunError::arg_not_a_file("it's"), R"(ArgNotAFile("it's"))"},
  };
  for (const auto& [error, expected] : table)
    EXPECT_EQ(text_of(error), expected);
}

TEST(DescribeOsCode, UsesTheCLibraryTextsAndItsFallback) {
  EXPECT_EQ(describe_os_code(EPIPE), "Broken pipe");
  EXPECT_EQ(describe_os_code(0), "Success");
  EXPECT_EQ(describe_os_code(9999), "Unknown error 9999");
  EXPECT_EQ(describe_os_code(-3), "Unknown error -3");
}

}  // namespace
}  // namespace kestrola
