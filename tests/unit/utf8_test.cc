#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrola {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8Validation, AcceptsOnlyStrictUtf8) {
  const std::pair<std::string, bool> table[] = {
      {"", true},
      {std::string("a\0b", 3), true},  // NUL is a character like any other
      {"\xC3\xA9\xE6\xBC\xA2", true},  // é 漢
      {"\xF0\x9F\x98\x80", true},      // U+1F600
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF, the last scalar value
      {"\xEF\xBF\xBF", true},          // noncharacters are well-formed
      {"\xC0\x80", false},             // overlong NUL
      {"\xC1\xBF", false},             // overlong 2-byte
      {"\xE0\x9F\xBF", false},         // overlong 3-byte
      {"\xF0\x8F\xBF\xBF", false},     // overlong 4-byte
      {"\xED\xA0\x80", false},         // surrogate U+D800
      {"\xED\xBF\xBF", false},         // surrogate U+DFFF
      {"\xF4\x90\x80\x80", false},     // U+110000
      {"\xF5\x80\x80\x80", false},     // lead byte beyond F4
      {"\x80", false},                 // lone continuation
      {"\xE2\x82", false},             // cut short
      {"\xE2\x82"
       "a",
       false},  // interrupted by ASCII
      {"\xFF", false},
  };
  for (const auto& [bytes, valid] : table) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << ::testing::PrintToString(bytes);
    // The same verdict wherever the sequence sits relative to the 8-byte ASCII steps.
    for (std::size_t pad = 1; pad < 17; ++pad) {
      std::string padded = std::string(pad, 'x') + bytes + std::string(pad, 'y');
      EXPECT_EQ(is_valid_utf8(padded), valid) << pad << ::testing::PrintToString(bytes);
    }
  }
}

TEST(Utf8Validation, PrefixLengthStopsAtTheFirstBadSequence) {
  // The ASCII skip goes 64 and 16 bytes a step: put the sequence at every offset across those steps
  // and check the reported prefix ends exactly where the sequence starts, or runs to the end.
  const std::pair<std::string, bool> sequences[] = {
      {"\xC3\xA9", true},      {"\xF0\x9F\x98\x80", true}, {"\xC0\x80", false},
      {"\xED\xA0\x80", false}, {"\xE2\x82", false},        {"\x80", false},
  };
  for (const auto& [sequence, valid] : sequences) {
    for (std::size_t offset = 0; offset < 150; ++offset) {
      std::string text = std::string(offset, 'a') + sequence + std::string(150 - offset, 'b');
      EXPECT_EQ(utf8_valid_prefix_length(text.data(), text.size()), valid ? text.size() : offset)
          << offset << ::testing::PrintToString(sequence);
    }
  }
  // A second bad sequence further on does not move the first.
  const std::string two_bad = std::string(70, 'a') + "\xFF" + std::string(10, 'b') + "\xFE";
  EXPECT_EQ(utf8_valid_prefix_length(two_bad.data(), two_bad.size()), 70u);
}

TEST(Utf8Lossy, ReplacesEachMaximalSubpartOnce) {
  const std::pair<std::string, std::string> table[] = {
      {"plain", "plain"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xC0\x80", kFffd + kFffd},  // C0 can begin nothing: two subparts
      {"\xE2\x82", kFffd},          // a cut 3-byte sequence is one subpart
      {"\xE2\x82"
       "a",
       kFffd + "a"},
      {"\xF0\x9F\x98", kFffd},                  // a cut 4-byte sequence
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // ED A0 can never continue: three subparts
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"\x80\x80", kFffd + kFffd},
      {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + kFffd + "\xC3\xA9"},
      // The example table of the Unicode Standard (chapter 3, U+FFFD substitution).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
  };
  for (const auto& [bytes, text] : table) {
    EXPECT_EQ(decode_utf8_lossy(bytes), text) << ::testing::PrintToString(bytes);
  }
}

TEST(Utf8Decode, GivesScalarValuesAndMaximalSubparts) {
  struct Case {
    std::string bytes;
    char32_t scalar;
    std::size_t length;
    bool well_formed;
  };
  const Case table[] = {
      {"A", U'A', 1, true},
      {std::string("\0", 1), 0, 1, true},
      {"\xC3\xA9x", U'\u00E9', 2, true},             // é, followed by more text
      {"\xE6\xBC\xA2", U'\u6F22', 3, true},          // 漢
      {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},  // the last scalar value
      {"\xE2\x82", 0, 2, false},                     // cut short: both bytes are one subpart
      {"\xE2\x82"
       "a",
       0, 2, false},                  // interrupted by ASCII
      {"\xC0\x80", 0, 1, false},      // overlong: the lead alone
      {"\xED\xA0\x80", 0, 1, false},  // surrogate: the lead alone
      {"\x80", 0, 1, false},          // lone continuation
  };
  for (const Case& c : table) {
    const Utf8Step step = decode_utf8_front(c.bytes);
    EXPECT_EQ(step.well_formed, c.well_formed) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(step.length, c.length) << ::testing::PrintToString(c.bytes);
    if (c.well_formed) {
      EXPECT_EQ(step.scalar, c.scalar) << ::testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8Decode, CountsCharactersAsTheLossyTextWouldShowThem) {
  EXPECT_EQ(utf8_character_count(""), 0u);
  EXPECT_EQ(utf8_character_count("--h\xC3\xA9lp"), 6u);
  // a, U+FFFD for C0, U+FFFD for 80, b: the same four characters decode_utf8_lossy writes.
  EXPECT_EQ(utf8_character_count("a\xC0\x80"
                                 "b"),
            4u);
  EXPECT_EQ(utf8_character_count("\xE2\x82"), 1u);
}

}  // namespace
}  // namespace kestrola
