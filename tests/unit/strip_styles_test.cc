/*
 * Checks that strip_styles removes terminal escape sequences and most control characters while
 * keeping the visible text. Each test hands a table of cases to expect_stripped, which compares
 * result and expectation after both pass through visible, so stray control bytes can be read in a
 * failure.
 */
#include "cli/strip_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrola {
namespace {

struct StripCase {
  const char* comment;
  // A std::string rather than a C string, so that a case can hold a NUL byte.
  std::string text;
  std::string expected;
};

// Escapes control bytes so that a failure shows what was left.
std::string visible(const std::string& text) {
  std::string out;
  // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative, pass the
  // test for c < 0x20 and be escaped.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      // An escape takes four characters and the terminator, as in \x1B, so eight bytes are enough.
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void expect_stripped(const std::vector<StripCase>& cases) {
  for (const StripCase& c : cases) {
    EXPECT_EQ(visible(strip_styles(c.text)), visible(c.expected)) << c.comment;
  }
}

TEST(StripStyles, ControlSequences) {
  expect_stripped({
      {"plain text passes", "Usage: kestrola <FILE>", "Usage: kestrola <FILE>"},
      {"every SGR of the styles", "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1m\x1b[31merror:\x1b[0m",
       "Usage: error:"},
      {"colours", "\x1b[32mtip:\x1b[0m \x1b[33mx\x1b[0m", "tip: x"},
      {"several parameters", "a\x1b[38;5;208mb", "ab"},
      {"sub-parameters", "a\x1b[4:3mb", "ab"},
      {"private parameters", "a\x1b[?25lb", "ab"},
      {"an intermediate byte", "a\x1b[1 qb", "ab"},
      {"no parameters", "a\x1b[Hb\x1b[2Jc", "abc"},
      {"an unfinished CSI at the end", "a\x1b[31", "a"},
  });
}

TEST(StripStyles, EscapeSequences) {
  // The literals are split because a hex escape takes every hex digit after it: "\x1b7b" would be
  // read as one escape, not ESC, 7, b.
  expect_stripped({
      {"a one-byte escape sequence",
       "a\x1b"
       "7b\x1b"
       "8c",
       "abc"},
      {"with an intermediate", "a\x1b(Bb", "ab"},
      {"with two intermediates", "a\x1b $Ab", "ab"},
      {"a lone ESC at the end", "abc\x1b", "abc"},
      {"a line feed inside a sequence still acts", "a\x1b\n[1mb", "a\nb"},
      {"ESC ESC: the second starts over", "a\x1b\x1b[1mb", "ab"},
  });
}

TEST(StripStyles, CommandStrings) {
  expect_stripped({
      {"OSC ended by BEL", "a\x1b]0;window title\x07z", "az"},
      {"OSC ended by ESC \\", "a\x1b]0;title\x1b\\z", "az"},
      {"a hyperlink keeps only its visible text",
       "see \x1b]8;;https://example.com\x1b\\here\x1b]8;;\x1b\\.", "see here."},
      {"controls inside an OSC are content",
       "a\x1b]0;x\ny\tz\x07"
       "b",
       "ab"},
      {"non-ASCII inside an OSC is content", "a\x1b]0;\xC3\xA9t\xC3\xA9\x07z", "az"},
      {"a UTF-8 byte 0x9C is no string terminator", "a\x1b]0;\xC2\x9CX\x07z", "az"},
      {"an unterminated OSC swallows the rest", "a\x1b]0;title", "a"},
      {"ESC other than ST ends the OSC and starts a sequence", "a\x1b]0;t\x1b[31mX", "aX"},
      {"DCS",
       "a\x1b"
       "P1$r0m\x1b\\z",
       "az"},
      {"BEL does not end a DCS", "a\x1bPq\x07#0\x1b\\z", "az"},
      {"SOS", "a\x1bXstart of string\x1b\\z", "az"},
      {"PM", "a\x1b^privacy message\x1b\\z", "az"},
      {"APC", "a\x1b_Gf=100;AAAA\x1b\\z", "az"},
      {"BEL does not end an APC", "a\x1b_x\x07y\x1b\\z", "az"},
  });
}

TEST(StripStyles, ControlCharacters) {
  // The NUL case gives its length, since construction from a bare literal would stop after "a".
  expect_stripped({
      {"tab, line feed, form feed, carriage return stay", "a\tb\nc\fd\re", "a\tb\nc\fd\re"},
      {"BEL", "a\x07z", "az"},
      {"backspace", "a\bz", "az"},
      {"NUL", std::string("a\0z", 3), "az"},
      {"vertical tab", "a\vz", "az"},
      {"the last C0", "a\x1Fz", "az"},
      {"DEL", "a\x7Fz", "az"},
      {"DEL inside a CSI",
       "a\x1b[3\x7F"
       "1mz",
       "az"},
      {"white space in a CSI is carried out", "a\x1b[3\n1mz", "a\nz"},
      {"CAN cancels a sequence", "a\x1b[31\x18mz", "amz"},
      {"SUB cancels a string",
       "a\x1b]0;t\x1A"
       "z",
       "az"},
  });
}

TEST(StripStyles, Utf8) {
  // A non-ASCII character abandons an open CSI and is kept, whereas inside an OSC it is dropped as
  // content.
  expect_stripped({
      {"non-ASCII characters stay", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"U+FFFD stays", "--\xEF\xBF\xBD", "--\xEF\xBF\xBD"},
      {"U+009B is a character of the text, not an 8-bit CSI",
       "a\xC2\x9B"
       "31mz",
       "a\xC2\x9B"
       "31mz"},
      {"a character interrupts a sequence and shows", "a\x1b[\xC3\xA9z", "a\xC3\xA9z"},
  });
}

}  // namespace
}  // namespace kestrola
