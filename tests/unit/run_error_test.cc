/*
 * Pins the exact text that testing::run_error_text gives for RunError values. One table pairs each
 * error, built through the factory functions, with its expected text, and one loop compares them.
 * An io_error wraps the text of its IoFailure, whose shape depends on the factory used.
 */
#include "core/run_error.h"
#include "support/string_text_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrola {
namespace {

// The operating-system form depends on the platform's codes and texts: see os_error_*_test.cc.
TEST(RunErrorText, ReportsUsersMeet) {
  // The expected texts are raw strings, so a backslash in them is a real character: the CR LF
  // ending the bzip2 line must come out as the four characters \r\n.
  const std::pair<RunError, const char*> table[] = {
      {RunError::arg_not_a_file("missing.inv"), R"(ArgNotAFile("missing.inv"))"},
      {RunError::io_error(IoFailure::with_message(IoFailureKind::InvalidData,
                                                  "stream did not contain valid UTF-8")),
       R"(IoError(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" }))"},
      {RunError::io_error(IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream")),
       R"(IoError(Custom { kind: InvalidInput, error: "corrupt deflate stream" }))"},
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
  // EXPECT_EQ does not stop the loop, so one run reports each row that differs.
  for (const auto& [error, expected] : table)
    EXPECT_EQ(testing::run_error_text(error), expected);
}

}  // namespace
}  // namespace kestrola
