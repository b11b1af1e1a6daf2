#include "core/line_writer.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/retry.h"
#include "support/fake_streams.h"

namespace kestrola {
namespace {

using testing::RecordingSink;

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

struct WriteCase {
  const char* name;
  std::vector<std::string> writes;
  std::vector<std::string> expected_calls;  // what reached the sink, call by call
  std::string still_buffered;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

class LineWriterBuffering : public ::testing::TestWithParam<WriteCase> {};

TEST_P(LineWriterBuffering, SendsWhatTheLineRulesSay) {
  const WriteCase& c = GetParam();
  RecordingSink sink;
  LineWriter writer(sink);
  for (const std::string& text : c.writes)
    ASSERT_TRUE(writer.write_all(text).ok());
  EXPECT_EQ(sink.calls, c.expected_calls);
  EXPECT_EQ(writer.buffered(), c.still_buffered);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LineWriterBuffering,
    ::testing::Values(
        // A complete line into an empty buffer goes out at once, in one call.
        WriteCase{"line", {"abc\n"}, {"abc\n"}, ""},
        // Text without a newline waits.
        WriteCase{"partial", {"abc"}, {}, "abc"},
        // The newline of a later write carries the waiting text out with it, in one call.
        WriteCase{"joined", {"abc", "\n"}, {"abc\n"}, ""},
        // Only text up to the last newline goes out; the tail waits.
        WriteCase{"tail", {"a\nb\nc"}, {"a\nb\n"}, "c"},
        // Several lines in one write leave in one call.
        WriteCase{"two_lines", {"a\nb\n"}, {"a\nb\n"}, ""},
        // Empty writes change nothing.
        WriteCase{"empty", {"", "x", ""}, {}, "x"},
        // A text of 1024 bytes or more goes to the sink directly, never through the buffer.
        WriteCase{"big_direct", {repeat('x', 1024)}, {repeat('x', 1024)}, ""},
        // 1023 bytes still fit; the newline fills the buffer and flushes it.
        WriteCase{"fills_buffer", {repeat('x', 1023), "\n"}, {repeat('x', 1023) + "\n"}, ""},
        // A long text first empties what was buffered, then goes directly.
        WriteCase{"flush_then_direct", {"ab", repeat('y', 2000)}, {"ab", repeat('y', 2000)}, ""},
        // A text that does not fit the free space empties the buffer first, then is buffered.
        WriteCase{"flush_then_buffer",
                  {repeat('a', 1000), repeat('b', 100)},
                  {repeat('a', 1000)},
                  repeat('b', 100)},
        // Lines joining buffered text are copied in and flushed together when they fit.
        WriteCase{"buffered_plus_lines", {"ab", "cd\nef"}, {"abcd\n"}, "ef"},
        // Lines too long for the free space: the buffer goes first, then the lines directly.
        WriteCase{"buffered_then_long_lines",
                  {"ab", repeat('z', 1500) + "\n"},
                  {"ab", repeat('z', 1500) + "\n"},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineWriter, WriteLineMatchesTextThenNewline) {
  // write_line is a shortcut; the calls reaching the sink must be those of the two plain writes.
  const std::vector<std::vector<std::string>> sequences = {
      {"", "abc", repeat('q', 1023), repeat('q', 1024), repeat('q', 5000), ""},
      {"x", "", "", repeat('r', 1022)},
  };
  for (const auto& texts : sequences) {
    for (const char* prefix : {"", "waiting"}) {
      RecordingSink via_line, via_writes;
      LineWriter a(via_line), b(via_writes);
      ASSERT_TRUE(a.write_all(prefix).ok());
      ASSERT_TRUE(b.write_all(prefix).ok());
      for (const std::string& text : texts) {
        ASSERT_TRUE(a.write_line(text).ok());
        ASSERT_TRUE(b.write_all(text).ok());
        ASSERT_TRUE(b.write_all("\n").ok());
      }
      EXPECT_EQ(via_line.calls, via_writes.calls);
    }
  }
}

TEST(LineWriter, TerminatedLineMatchesWriteLineCallForCall) {
  // write_terminated_line sends short lines uncopied; the sink must not be able to tell, whatever
  // it answers, and a failure must leave the same rest buffered.
  const std::vector<std::string> lines = {"\n",
                                          "a\n",
                                          "abc\n",
                                          repeat('q', 1022) + "\n",
                                          repeat('q', 1023) + "\n",
                                          repeat('q', 1024) + "\n",
                                          repeat('q', 3000) + "\n"};
  const std::vector<std::deque<std::int64_t>> scripts = {
      {},                    // everything accepted
      {kInterrupted, 1, 0},  // interrupted, short, then nothing taken: WriteZero
      {2, -ENOSPC},          // short, then an error: the rest stays buffered
      {-kBrokenPipeCode},    // the reader went away
      {1, 1, 1, 1, 500},     // a trickle
  };
  for (const std::string& line : lines) {
    for (const auto& script : scripts) {
      for (const char* prefix : {"", "waiting"}) {
        SCOPED_TRACE(::testing::Message() << line.size() << " bytes after '" << prefix << "'");
        RecordingSink direct_sink, copied_sink;
        LineWriter direct(direct_sink), copied(copied_sink);
        ASSERT_TRUE(direct.write_all(prefix).ok());
        ASSERT_TRUE(copied.write_all(prefix).ok());
        direct_sink.script = copied_sink.script = script;
        IoStatus a = direct.write_terminated_line(line);
        IoStatus b = copied.write_line(std::string_view(line).substr(0, line.size() - 1));
        EXPECT_EQ(direct_sink.calls, copied_sink.calls);
        EXPECT_EQ(direct.buffered(), copied.buffered());
        ASSERT_EQ(a.ok(), b.ok());
        if (!a.ok()) {
          EXPECT_EQ(a.error(), b.error());
          EXPECT_EQ(a.error().message(), b.error().message());
        }
        // And the end of the run sends the same rest.
        ASSERT_EQ(direct.flush().ok(), copied.flush().ok());
        EXPECT_EQ(direct_sink.written, copied_sink.written);
      }
    }
  }
}

TEST(LineWriter, RetriesInterruptedAndShortWrites) {
  RecordingSink sink;
  sink.script = {kInterrupted, 2, kInterrupted, 100};
  LineWriter writer(sink);
  ASSERT_TRUE(writer.write_all("hello\n").ok());
  EXPECT_EQ(sink.written, "hello\n");
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"hello\n", "hello\n", "llo\n", "llo\n"}));
}

TEST(LineWriter, RetriesInterruptedWritesWhileEmptyingTheBuffer) {
  RecordingSink sink;
  LineWriter writer(sink);
  ASSERT_TRUE(writer.write_all("abc").ok());  // waits in the buffer
  sink.script = {kInterrupted, 2, kInterrupted, 100};
  ASSERT_TRUE(writer.write_all("\n").ok());
  EXPECT_EQ(sink.written, "abc\n");
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"abc\n", "abc\n", "c\n", "c\n"}));
  EXPECT_TRUE(writer.buffered().empty());
}

TEST(LineWriter, ZeroByteWriteOfBufferIsWriteZeroWithBufferedMessage) {
  RecordingSink sink;
  sink.script = {0};
  LineWriter writer(sink);
  ASSERT_TRUE(writer.write_all("abc").ok());
  IoStatus status = writer.write_all("\n");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(),
            IoFailure::with_message(IoFailureKind::WriteZero, "failed to write the buffered data"));
  EXPECT_EQ(status.error().message(), "failed to write the buffered data");
  EXPECT_EQ(writer.buffered(), "abc\n");  // nothing was accepted, so nothing left the buffer
}

TEST(LineWriter, ZeroByteDirectWriteIsWriteZeroWithWholeBufferMessage) {
  RecordingSink sink;
  sink.script = {0};
  LineWriter writer(sink);
  IoStatus status = writer.write_all("abc\n");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind(), IoFailureKind::WriteZero);
  EXPECT_EQ(status.error().message(), "failed to write whole buffer");
}

TEST(LineWriter, OsErrorsComeBackAsTheyCame) {
  RecordingSink sink;
  sink.script = {-kBrokenPipeCode};
  LineWriter writer(sink);
  IoStatus status = writer.write_all("abc\n");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().form(), IoFailure::Form::Os);
  EXPECT_EQ(status.error().os_code(), kBrokenPipeCode);
  EXPECT_EQ(status.error().kind(), IoFailureKind::BrokenPipe);
}

TEST(LineWriter, FailedFlushKeepsTheUnwrittenRestAndSendsItBeforeNewText) {
  RecordingSink sink;
  sink.script = {2, -ENOSPC};
  LineWriter writer(sink);
  ASSERT_TRUE(writer.write_all("abc").ok());
  ASSERT_FALSE(writer.write_all("de\n").ok());
  EXPECT_EQ(sink.written, "ab");
  EXPECT_EQ(writer.buffered(), "cde\n");
  // The waiting completed line goes out before a newline-free text joins the buffer.
  ASSERT_TRUE(writer.write_all("f").ok());
  EXPECT_EQ(sink.written, "abcde\n");
  EXPECT_EQ(writer.buffered(), "f");
}

TEST(LineWriter, FlushSendsAnUnterminatedTail) {
  RecordingSink sink;
  LineWriter writer(sink);
  ASSERT_TRUE(writer.write_all("# no newline").ok());
  EXPECT_TRUE(sink.calls.empty());
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_EQ(sink.written, "# no newline");
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_EQ(sink.calls.size(), 1u);  // an empty buffer makes no call
}

}  // namespace
}  // namespace kestrola
