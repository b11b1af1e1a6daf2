#include "core/piece_writer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/quote_text.h"
#include "core/run_error.h"
#include "core/utf8.h"
#include "platform/error_codes.h"
#include "support/fake_streams.h"
#include "support/string_text_sink.h"

namespace kestrola {
namespace {

using testing::RecordingSink;

constexpr std::size_t kPiece = PieceWriter::kPieceSize;

// What every write of a text must be: no longer than the buffer, whole characters (each piece is
// valid UTF-8 on its own), nearly full unless it is the last, and all of them together the text.
void expect_pieces_of(const RecordingSink& sink, std::string_view text) {
  std::string joined;
  for (std::size_t i = 0; i < sink.calls.size(); ++i) {
    const std::string& piece = sink.calls[i];
    EXPECT_LE(piece.size(), kPiece) << "piece " << i;
    EXPECT_TRUE(is_valid_utf8(piece)) << "piece " << i << " splits a character";
    if (i + 1 < sink.calls.size()) {
      EXPECT_GE(piece.size(), kPiece - 3) << "piece " << i;  // at most a character's start waits
    }
    joined += piece;
  }
  EXPECT_TRUE(joined == text) << "the pieces hold " << joined.size() << " bytes, the text "
                              << text.size();
}

TEST(PieceWriter, ATextThatFitsGoesOutInOneWriteAtFlush) {
  for (std::size_t size : {std::size_t{1}, std::size_t{100}, kPiece}) {
    RecordingSink sink;
    PieceWriter writer(sink);
    const std::string text(size, 'x');
    // In three appends: they gather in the buffer.
    ASSERT_TRUE(writer.append(std::string_view(text).substr(0, size / 2)).ok());
    ASSERT_TRUE(writer.append(std::string_view(text).substr(size / 2)).ok());
    ASSERT_TRUE(writer.append("").ok());
    EXPECT_TRUE(sink.calls.empty()) << size;
    ASSERT_TRUE(writer.flush().ok());
    ASSERT_EQ(sink.calls.size(), 1u) << size;
    EXPECT_EQ(sink.calls[0], text);
  }
  RecordingSink sink;
  PieceWriter writer(sink);
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_TRUE(sink.calls.empty());  // nothing to send, no call
}

TEST(PieceWriter, ACharacterAtAPieceBoundaryIsNeverSplit) {
  const std::string_view characters[] = {
      "a",                 // one byte
      "\xC3\xA9",          // é, two
      "\xE6\x97\xA5",      // a CJK ideograph, three
      "\xF0\x9F\x98\x80",  // an emoji, four
  };
  for (std::string_view character : characters) {
    // The character ends 4 bytes before the first boundary up to 4 bytes after it.
    for (std::size_t before = kPiece - character.size() - 4; before <= kPiece + 4; ++before) {
      const std::string text = std::string(before, 'a') + std::string(character) + "b";
      for (bool byte_by_byte : {false, true}) {
        SCOPED_TRACE(::testing::PrintToString(character) + " after " + std::to_string(before) +
                     (byte_by_byte ? " bytes, appended byte by byte" : " bytes"));
        RecordingSink sink;
        PieceWriter writer(sink);
        if (byte_by_byte) {
          for (char byte : text)
            ASSERT_TRUE(writer.append(std::string_view(&byte, 1)).ok());
        } else {
          ASSERT_TRUE(writer.append(text).ok());
        }
        ASSERT_TRUE(writer.flush().ok());
        expect_pieces_of(sink, text);
      }
    }
  }
}

TEST(PieceWriter, BytesThatAreNotUtf8AreCutAnywhere) {
  const std::string texts[] = {
      std::string(3 * kPiece, '\x80'),                    // continuation bytes only
      std::string(kPiece - 1, 'a') + "\xE6\x97" + "a",    // a cut-off sequence across the boundary
      std::string(kPiece - 1, 'a') + "\xF0\x80\x80\x80",  // an overlong form across it
  };
  for (const std::string& text : texts) {
    RecordingSink sink;
    PieceWriter writer(sink);
    ASSERT_TRUE(writer.append(text).ok());
    ASSERT_TRUE(writer.flush().ok());
    std::string joined;
    for (const std::string& piece : sink.calls) {
      EXPECT_LE(piece.size(), kPiece);
      joined += piece;
    }
    EXPECT_TRUE(joined == text);
    EXPECT_LE(sink.calls.size(), text.size() / (kPiece - 3) + 1);
  }
}

// Quoting through the writer gives the bytes quoting into a string gives, wherever the pieces
// are cut: in a run shown as it stands, inside an escape, or inside a multi-byte character.
TEST(PieceWriter, QuotedTextIsTheSameAsInAString) {
  // An escape of each kind and characters shown as themselves, of every length: 45 bytes quoted.
  const std::string mixed =
      "\x01\t\"\xC3\xA9\xE2\x80\xA8\xE6\x97\xA5\xFF\xF0\x9F\x98\x80\xCC\x81\\\x7F"
      "b";
  std::vector<std::string> texts;
  // Each byte of the mixed part's quoted form lands on the first boundary in one of these.
  for (std::size_t before = kPiece - 50; before <= kPiece; ++before)
    texts.push_back(std::string(before, 'a') + mixed);
  // Escapes only, over many pieces: five times as long quoted.
  std::string controls;
  for (std::size_t i = 0; i < 4 * kPiece; ++i)
    controls += static_cast<char>(1 + i % 8);
  texts.push_back(controls);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text " + std::to_string(i) + ", " + std::to_string(texts[i].size()) + " bytes");
    const std::string expected = testing::quoted_text(texts[i]);
    RecordingSink sink;
    PieceWriter writer(sink);
    ASSERT_TRUE(quote_text(texts[i], writer).ok());
    ASSERT_TRUE(writer.flush().ok());
    expect_pieces_of(sink, expected);
  }
}

TEST(PieceWriter, ShortAndInterruptedWritesLoseNothing) {
  const std::string text = std::string(2 * kPiece + 7, 'x') + "\xE6\x97\xA5";
  RecordingSink sink;
  sink.script = {kInterrupted, 100, kInterrupted, 1, 4000, kInterrupted};
  PieceWriter writer(sink);
  ASSERT_TRUE(writer.append(text).ok());
  ASSERT_TRUE(writer.flush().ok());
  EXPECT_TRUE(sink.written == text);
}

// A failed write ends the report at once: what a caller gets is that write's failure, and no
// piece after it is tried.
TEST(PieceWriter, TheFirstFailedWriteStopsTheReport) {
  struct Case {
    const char* name;
    std::deque<std::int64_t> script;
    IoFailure expected;
    std::size_t calls;  // write calls made in all
  };
  const Case cases[] = {
      {"the first piece refused", {-kBrokenPipeCode}, IoFailure::from_os_code(kBrokenPipeCode), 1},
      {"the second piece refused",
       {static_cast<std::int64_t>(kPiece), -kBrokenPipeCode},
       IoFailure::from_os_code(kBrokenPipeCode),
       2},
      {"a piece taken in part, then nothing taken",
       {100, 0},
       IoFailure::with_message(IoFailureKind::WriteZero, "failed to write whole buffer"),
       2},
  };
  // Three pieces' worth once quoted.
  const RunError error = RunError::unknown_encoding(std::string(kPiece / 2, '\x01'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    sink.script = c.script;
    PieceWriter writer(sink);
    IoStatus status = render_run_error(error, writer);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), c.expected);
    EXPECT_EQ(sink.calls.size(), c.calls);
  }
}

TEST(PieceWriter, AFailedLastWriteIsReturnedByFlush) {
  RecordingSink sink;
  sink.script = {-kBrokenPipeCode};
  PieceWriter writer(sink);
  ASSERT_TRUE(writer.append("Error: ").ok());
  ASSERT_TRUE(render_run_error(RunError::unknown_encoding("# bzip2\n"), writer).ok());
  IoStatus status = writer.flush();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), IoFailure::from_os_code(kBrokenPipeCode));
  ASSERT_EQ(sink.calls.size(), 1u);
  EXPECT_EQ(sink.calls[0], R"(Error: UnknownEncoding("# bzip2\n"))");
}

}  // namespace
}  // namespace kestrola
