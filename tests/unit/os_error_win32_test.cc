// The Windows platform's error codes: those of GetLastError() and the system's texts for them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/io_failure.h"
#include "core/run_error.h"
#include "platform/os_error.h"
#include "platform/retry.h"
#include "platform/wide_text.h"
#include "support/string_text_sink.h"

namespace kestrola {
namespace {

// The system's own message for `code`, asked for here independently of the code under test.
std::string system_message(DWORD code) {
  // Zero-filled, and FormatMessageW returns 0 on failure, so a code without a message, or one too
  // long for the buffer, ends as an empty string.
  wchar_t buffer[1024] = {};
  // No insert arguments are passed, so inserts such as %1 must be left as they stand; without that
  // flag the call would look for arguments that are not there.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, 1024, nullptr);
  // The returned length leaves out the terminating null. wchar_t is 16 bits on Windows, so each
  // unit carries over to char16_t unchanged.
  std::u16string units(buffer, buffer + length);
  // System messages usually end in CR LF; the emptiness check keeps back() valid when nothing is
  // left.
  while (!units.empty() && (units.back() == u'\n' || units.back() == u'\r' || units.back() == u' '))
    units.pop_back();
  return utf16_to_utf8(units);
}

TEST(IoFailureKind, WindowsCodesMapByTheTable) {
  using K = IoFailureKind;
  // Several codes may share one kind. The last three rows pin codes that fall through to
  // Uncategorized, success among them.
  const std::pair<DWORD, K> table[] = {
      {ERROR_FILE_NOT_FOUND, K::NotFound},
      {ERROR_PATH_NOT_FOUND, K::NotFound},
      {ERROR_ACCESS_DENIED, K::PermissionDenied},
      {ERROR_BROKEN_PIPE, K::BrokenPipe},
      {ERROR_NO_DATA, K::BrokenPipe},
      {ERROR_PIPE_NOT_CONNECTED, K::BrokenPipe},
      {ERROR_ALREADY_EXISTS, K::AlreadyExists},
      {ERROR_FILE_EXISTS, K::AlreadyExists},
      {ERROR_DIRECTORY, K::NotADirectory},
      {ERROR_DIR_NOT_EMPTY, K::DirectoryNotEmpty},
      {ERROR_WRITE_PROTECT, K::ReadOnlyFilesystem},
      {ERROR_INVALID_PARAMETER, K::InvalidInput},
      {ERROR_DISK_FULL, K::StorageFull},
      {ERROR_HANDLE_DISK_FULL, K::StorageFull},
      {ERROR_SHARING_VIOLATION, K::ResourceBusy},
      {ERROR_NOT_SAME_DEVICE, K::CrossesDevices},
      {ERROR_INVALID_NAME, K::InvalidFilename},
      {ERROR_FILENAME_EXCED_RANGE, K::InvalidFilename},
      {ERROR_NOT_SUPPORTED, K::Unsupported},
      {ERROR_NOT_ENOUGH_MEMORY, K::OutOfMemory},
      {ERROR_SUCCESS, K::Uncategorized},
      {ERROR_INVALID_HANDLE, K::Uncategorized},
      {ERROR_GEN_FAILURE, K::Uncategorized},
  };
  for (const auto& [code, kind] : table)
    EXPECT_EQ(error_kind_from_os_code(static_cast<int>(code)), kind) << code;
  EXPECT_EQ(error_kind_from_os_code(-1), K::Uncategorized);
}

TEST(IoFailureKind, OnlyThePipeCodesAreBrokenPipes) {
  // 32, which is EPIPE in the C runtime's numbering, is a sharing violation here.
  for (int code = -5; code < 2000; ++code) {
    // These are 109, 232 and 233, all inside the scanned range.
    const bool pipe =
        code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
    // Comparing two booleans checks both directions: a pipe code mapped elsewhere fails, and so
    // does any other code mapped to BrokenPipe.
    EXPECT_EQ(error_kind_from_os_code(code) == IoFailureKind::BrokenPipe, pipe) << code;
  }
  EXPECT_EQ(error_kind_from_os_code(kBrokenPipeCode), IoFailureKind::BrokenPipe);
}

TEST(PlatformCodes, NothingIsInterrupted) {
  // No count and no negated 32-bit error code can equal it.
  EXPECT_LT(kInterrupted, -static_cast<std::int64_t>(0xFFFFFFFFu));
}

TEST(DescribeOsCode, IsTheSystemMessageWithoutItsLineBreak) {
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NO_DATA, ERROR_DISK_FULL,
                     ERROR_SHARING_VIOLATION}) {
    const std::string expected = system_message(code);
    // Stops here on an empty text, since back() below needs at least one character.
    ASSERT_FALSE(expected.empty()) << code;
    EXPECT_EQ(os_error_description(static_cast<int>(code)), expected) << code;
    EXPECT_NE(expected.back(), '\n');
  }
  // A code the system has no message for.
  EXPECT_EQ(os_error_description(0x2FFFFFFF), "Unknown error 805306367");
}

TEST(RunErrorText, OsErrorsUsersMeet) {
  const std::pair<DWORD, const char*> table[] = {
      {ERROR_ACCESS_DENIED, "PermissionDenied"},
      {ERROR_FILE_NOT_FOUND, "NotFound"},
      {ERROR_DISK_FULL, "StorageFull"},
  };
  for (const auto& [code, kind] : table) {
    const std::string text = testing::run_error_text(
        RunError::io_error(IoFailure::from_os_code(static_cast<int>(code))));
    // The message goes between the quotes unescaped, so this holds only while the system's text
    // has nothing the rendering would escape. Access denied, for example, starts as IoError(Os {
    // code: 5, kind: PermissionDenied.
    EXPECT_EQ(text, "IoError(Os { code: " + std::to_string(code) + ", kind: " + kind +
                        ", message: \"" + system_message(code) + "\" })");
  }
}

}  // namespace
}  // namespace kestrola
