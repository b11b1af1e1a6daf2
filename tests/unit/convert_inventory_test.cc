#include "core/convert_inventory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/os_error.h"
#include "platform/retry.h"
#include "support/fake_streams.h"

namespace kestrola {
namespace {

using testing::RecordingSink;
using testing::StringSource;

const std::string kZlibHeader =
    "# Sphinx inventory version 2\n# Project: P\n# Version: 1\n"
    "# The remainder of this file is compressed using zlib.\n";
const std::string kPlainHeader =
    "# Sphinx inventory version 2\n# Project: P\n# Version: 1\n"
    "# The remainder of this file is plain-text.\n";

std::string deflate(const std::string& text, int level = 9) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), level),
            Z_OK);
  out.resize(size);
  return out;
}

struct Converted {
  Status<RunError> status;
  std::string output;  // what reached the sink, plus what was still buffered at the end
};

Converted convert(const std::string& file, std::size_t chunk = SIZE_MAX) {
  StringSource source(file, chunk);
  RecordingSink sink;
  LineWriter writer(sink);
  Status<RunError> status = convert_inventory_from(source, writer);
  EXPECT_TRUE(writer.flush().ok());
  return {std::move(status), sink.written};
}

RunError corrupt() {
  return RunError::io_error(
      IoFailure::custom(IoFailureKind::InvalidInput, "corrupt deflate stream"));
}
RunError invalid_utf8() {
  return RunError::io_error(
      IoFailure::with_message(IoFailureKind::InvalidData, "stream did not contain valid UTF-8"));
}

struct Case {
  const char* name;
  std::string file;
  std::string output;
  std::optional<RunError> error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class Conversion : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion, WritesTheTextAndReportsTheOutcome) {
  const Case& c = GetParam();
  // The result must not depend on how the file's bytes arrive.
  for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{7}, std::size_t{8191}}) {
    SCOPED_TRACE(chunk);
    Converted result = convert(c.file, chunk);
    EXPECT_EQ(result.output, c.output);
    if (c.error) {
      ASSERT_FALSE(result.status.ok());
      EXPECT_EQ(result.status.error(), *c.error);
    } else {
      EXPECT_TRUE(result.status.ok());
    }
  }
}

const std::string kBody = "a py:function 1 a.html#$ -\nb std:label -1 b.html#b B\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(
        Case{"zlib_body", kZlibHeader + deflate(kBody), kZlibHeader + kBody, {}},
        Case{"plain_body", kPlainHeader + kBody, kPlainHeader + kBody, {}},
        // Nothing to read: four empty header lines, and an empty line 4 names no encoding.
        Case{"empty_file", "", "", RunError::unknown_encoding("")},
        // Lines 2 to 4 are empty; the text without terminator is still written.
        Case{"three_bytes", "abc", "abc", RunError::unknown_encoding("")},
        Case{"fewer_than_four_lines", "a\nb\n", "a\nb\n", RunError::unknown_encoding("")},
        // Upper case does not count, and line 4 is reported with its terminator.
        Case{"capitals", "1\n2\n3\n# ZLIB and Plain-Text\r\nrest\n",
             "1\n2\n3\n# ZLIB and Plain-Text\r\n",
             RunError::unknown_encoding("# ZLIB and Plain-Text\r\n")},
        // A plain substring test: zlib inside another word counts.
        Case{"word_inside_word", "1\n2\n3\nxzlibx\n" + deflate("x\n"), "1\n2\n3\nxzlibx\nx\n", {}},
        // zlib is tested first.
        Case{"both_words",
             "1\n2\n3\nplain-text zlib\n" + deflate("z\n"),
             "1\n2\n3\nplain-text zlib\nz\n",
             {}},
        // Line 4 ends the file: no body, success.
        Case{"plain_line4_at_end", "1\n2\n3\nplain-text", "1\n2\n3\nplain-text", {}},
        Case{"zlib_empty_body", kZlibHeader, kZlibHeader, {}},
        Case{"zlib_zero_bytes_decoded", kZlibHeader + deflate(""), kZlibHeader, {}},
        // Header terminators stay; body terminators go, "\r\n" and "\n" alike.
        Case{"crlf",
             "1\r\n2\r\n3\r\nplain-text\r\na\r\nb\n\r\n\n",
             "1\r\n2\r\n3\r\nplain-text\r\na\nb\n\n\n",
             {}},
        // Only a final terminator is stripped: inner and unterminated-final "\r" stay.
        Case{"inner_and_final_cr",
             kPlainHeader + "a\rb\nlast\r",
             kPlainHeader + "a\rb\nlast\r\n",
             {}},
        Case{
            "last_line_without_newline", kZlibHeader + deflate("a\nb"), kZlibHeader + "a\nb\n", {}},
        Case{"nul_bytes",
             kPlainHeader + std::string("a\0b\n", 4),
             kPlainHeader + std::string("a\0b\n", 4),
             {}},
        // Invalid UTF-8 stops at the line: lines before it are written, it is not.
        Case{"invalid_header_line_3", "1\n2\n\xff\nzlib\n", "1\n2\n", invalid_utf8()},
        Case{"invalid_body_line", kPlainHeader + "ok\n\xc3\x28\nnever\n", kPlainHeader + "ok\n",
             invalid_utf8()},
        Case{"overlong", kPlainHeader + "\xc0\x80\n", kPlainHeader, invalid_utf8()},
        Case{"surrogate", kPlainHeader + "\xed\xa0\x80\n", kPlainHeader, invalid_utf8()},
        Case{"above_max", kPlainHeader + "\xf4\x90\x80\x80\n", kPlainHeader, invalid_utf8()},
        Case{"truncated_sequence_at_end", kPlainHeader + "ok\n\xe2\x82", kPlainHeader + "ok\n",
             invalid_utf8()},
        Case{"invalid_in_zlib_body", kZlibHeader + deflate("ok\n\xff\n"), kZlibHeader + "ok\n",
             invalid_utf8()},
        // A body that is not a zlib stream at all.
        Case{"not_zlib", kZlibHeader + "plain words\n", kZlibHeader, corrupt()},
        // Bytes after the stream are never looked at, however wrong.
        Case{"junk_after_stream",
             kZlibHeader + deflate("x\n") + "\xff\xff junk",
             kZlibHeader + "x\n",
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Conversion, ReadsLinesLongerThanTheBuffers) {
  const std::string long_line(3 * 8192 + 5, 'x');
  const std::string header = long_line + "\n2\n3\nzlib\n";
  Converted result = convert(header + deflate(long_line + "\r\n" + long_line));
  ASSERT_TRUE(result.status.ok());
  EXPECT_EQ(result.output, header + long_line + "\n" + long_line + "\n");
}

TEST(Conversion, FourByteCharacterAcrossARefillIsValid) {
  std::string body = std::string(8192 - kPlainHeader.size() - 2, 'a') + "\xf0\x9f\x98\x80\n";
  Converted result = convert(kPlainHeader + body);
  ASSERT_TRUE(result.status.ok());
  EXPECT_EQ(result.output, kPlainHeader + body);
}

TEST(Conversion, EveryTruncationOfAStreamSucceedsWithAPrefixOfTheText) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "entry" + std::to_string(i) + " py:class 1 x.html#$ -\n";
  const std::string stream = deflate(text);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Converted result = convert(kZlibHeader + stream.substr(0, cut));
    ASSERT_TRUE(result.status.ok()) << cut;
    std::string body = result.output.substr(kZlibHeader.size());
    // Whatever was decoded is written, and a partial last line gets its "\n".
    ASSERT_TRUE(body.empty() || body.back() == '\n') << cut;
    std::string decoded_prefix = body.substr(0, body.size() - 1);
    ASSERT_EQ(text.compare(0, decoded_prefix.size(), decoded_prefix), 0) << cut;
    if (cut + 4 >= stream.size()) {
      EXPECT_EQ(body, text) << cut;  // cut inside the trailer: the checksum is never compared
    }
  }
}

TEST(Conversion, BadZlibHeadersWriteNoBodyLine) {
  const std::string good = deflate("line\n");
  auto with_header = [&](unsigned char cmf, unsigned char flg) {
    std::string s = good;
    s[0] = static_cast<char>(cmf);
    s[1] = static_cast<char>(flg);
    return s;
  };
  auto fix_check = [](unsigned char cmf, unsigned char flg) {
    return static_cast<unsigned char>(flg + (31 - (cmf * 256 + flg) % 31) % 31);
  };
  const std::vector<std::pair<const char*, std::string>> headers = {
      {"fdict", with_header(0x78, fix_check(0x78, 0x20))},
      {"cm_7", with_header(0x77, fix_check(0x77, 0x00))},
      {"cinfo_8", with_header(0x88, fix_check(0x88, 0x00))},
      {"check_not_multiple_of_31", with_header(0x78, 0x9d)},
  };
  for (const auto& [name, stream] : headers) {
    Converted result = convert(kZlibHeader + stream);
    EXPECT_EQ(result.output, kZlibHeader) << name;
    ASSERT_FALSE(result.status.ok()) << name;
    EXPECT_EQ(result.status.error(), corrupt()) << name;
  }
}

TEST(Conversion, ChecksumMismatchKeepsLinesOfEarlierPieces) {
  std::string text;
  for (int i = 0; text.size() < 5 * 8192; ++i)
    text += "line " + std::to_string(i) + "\n";
  std::string stream = deflate(text);
  stream.back() = static_cast<char>(stream.back() ^ 1);
  Converted result = convert(kZlibHeader + stream);
  ASSERT_FALSE(result.status.ok());
  EXPECT_EQ(result.status.error(), corrupt());
  std::string body = result.output.substr(kZlibHeader.size());
  // Some complete lines of earlier pieces were written, and never the whole text.
  EXPECT_GT(body.size(), 8192u);
  EXPECT_LT(body.size(), text.size());
  EXPECT_EQ(text.compare(0, body.size(), body), 0);
  EXPECT_EQ(body.back(), '\n');
}

TEST(Conversion, InterruptedReadsAreRepeated) {
  StringSource source(kZlibHeader + deflate(kBody), 5);
  source.script = {kInterrupted, 3, kInterrupted, kInterrupted};
  RecordingSink sink;
  LineWriter writer(sink);
  ASSERT_TRUE(convert_inventory_from(source, writer).ok());
  EXPECT_EQ(sink.written, kZlibHeader + kBody);
}

TEST(Conversion, ReadFailureStopsWithTheOsError) {
  // 29 bytes a call: the third call fails inside line 4, after lines 1 to 3 were complete.
  StringSource source(kPlainHeader + kBody, 29);
  source.script = {29, 29, -EIO};
  RecordingSink sink;
  LineWriter writer(sink);
  Status<RunError> status = convert_inventory_from(source, writer);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), RunError::io_error(IoFailure::from_os_code(EIO)));
  EXPECT_EQ(sink.written, "# Sphinx inventory version 2\n# Project: P\n# Version: 1\n");
}

TEST(Conversion, WriteFailureStopsAtOnceWithoutReadingFurther) {
  std::string text;
  for (int i = 0; i < 10000; ++i)
    text += "l" + std::to_string(i) + "\n";
  const std::string file = kZlibHeader + deflate(text);
  StringSource source(file);
  RecordingSink sink;
  const std::int64_t all = 1 << 30;
  sink.script = {all, all, all,
                 all, all, -kBrokenPipeCode};  // four header lines and one body line pass
  LineWriter writer(sink);
  Status<RunError> status = convert_inventory_from(source, writer);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), RunError::io_error(IoFailure::from_os_code(kBrokenPipeCode)));
  EXPECT_EQ(sink.calls.size(), 6u);
  EXPECT_EQ(sink.written, kZlibHeader + "l0\n");
  EXPECT_LT(source.position(), file.size());
}

TEST(Conversion, ReadsTheFileInRequestsOfTheBufferSize) {
  std::string text(100000, 'a');
  text += "\n";
  StringSource source(kPlainHeader + text);
  RecordingSink sink;
  LineWriter writer(sink);
  ASSERT_TRUE(convert_inventory_from(source, writer).ok());
  // ceil(size / 8192) reads with data, then reads of zero bytes: one ending the last line and one
  // finding the body's end.
  const std::size_t size = kPlainHeader.size() + text.size();
  EXPECT_EQ(source.calls, static_cast<int>((size + 8191) / 8192) + 1);
}

}  // namespace
}  // namespace kestrola
