#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace kestrola {
namespace {

TEST(WideText, ConvertsEveryPlaneBothWays) {
  const struct {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"", ""},
      {u"objects.inv", "objects.inv"},
      {u"\u6587\u6863-\u00fc.inv", "\xE6\x96\x87\xE6\xA1\xA3-\xC3\xBC.inv"},  // 文档-ü.inv
      {u"\u007f\u0080\u07ff\u0800\uffff", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\U00010000\U0001F600\U0010FFFF",
       "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},  // pairs become one code point
      {std::u16string(1, u'\0') + u"a", std::string("\0a", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_to_utf8(c.units), c.bytes) << c.bytes;
    EXPECT_EQ(utf8_to_utf16(c.bytes), c.units) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(c.bytes));
  }
}

TEST(WideText, LoneSurrogatesSurviveTheRoundTripAndShowAsReplacements) {
  // A Windows file name may hold a surrogate without its partner; it must still open.
  const std::u16string names[] = {
      {u'a', char16_t(0xD800), u'b'},                          // a high surrogate alone
      {char16_t(0xDC00)},                                      // a low surrogate alone
      {char16_t(0xDBFF), char16_t(0xDBFF)},                    // two high ones
      {char16_t(0xDC00), char16_t(0xD800), u'x'},              // a pair in the wrong order
      {char16_t(0xD83D), char16_t(0xDE00), char16_t(0xD83D)},  // a pair, then half of one
  };
  for (const std::u16string& name : names) {
    const std::string bytes = utf16_to_utf8(name);
    EXPECT_EQ(utf8_to_utf16(bytes), name);
    EXPECT_FALSE(is_valid_utf8(bytes));
  }
  const std::string bytes = utf16_to_utf8(names[0]);
  EXPECT_EQ(bytes,
            "a\xED\xA0\x80"
            "b");
  EXPECT_EQ(decode_utf8_lossy(bytes), "a\uFFFD\uFFFD\uFFFDb");
}

TEST(WideText, BytesThatBeginNoSequenceBecomeReplacements) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},                            // a lone continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // an overlong "/"
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // another one
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE6\x96", u"\uFFFD\uFFFD"},                      // cut short at the end
      {"\xE6\x96z", u"\uFFFD\uFFFDz"},                    // cut short by an ASCII byte
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8_to_utf16(c.bytes), c.units) << c.bytes;
}

TEST(WideText, PiecesEndWhereCharactersEnd) {
  const std::string four = "\xF0\x9F\x98\x80";  // U+1F600: a surrogate pair in UTF-16
  const std::string lone = "\xED\xA0\x80";      // a lone surrogate's three-byte form
  const struct {
    std::string bytes;
    std::size_t limit;
    std::size_t length;
  } cases[] = {
      {"", 4, 0},
      {"abc", 4, 3},                    // all of it fits
      {"abcdef", 4, 4},                 // ASCII is cut at the limit
      {"abc" + four, 4, 3},             // a pair is not split: it waits for the next piece
      {"abc" + four, 7, 7},             // and is taken whole when it fits
      {four + four, 7, 4},              // one pair fits, the second does not
      {"ab" + lone, 4, 2},              // a lone surrogate's form stays whole too
      {"a\xC3\xA9", 2, 1},              // so does a two-byte character
      {"\xFF\xFF\xFF\xFF\xFF", 3, 3},   // bytes replaced one by one are characters alone
      {"\xE6\x96z\xE6\x96\x87", 4, 3},  // a cut-off sequence is bytes on their own
      {four + "a", 2, 4},               // the first character is taken whatever the limit
  };
  for (const auto& c : cases) {
    const std::size_t length = utf8_prefix_length_at_character_end(c.bytes, c.limit);
    EXPECT_EQ(length, c.length) << c.bytes << " limit " << c.limit;
    const std::string_view bytes = c.bytes;
    EXPECT_EQ(utf8_to_utf16(bytes.substr(0, length)) + utf8_to_utf16(bytes.substr(length)),
              utf8_to_utf16(bytes))
        << c.bytes << " limit " << c.limit;
  }
}

TEST(WideText, PiecesOfALongTextNeverSplitACharacter) {
  // A console's limit over text of every length of character, cut piece by piece as the console
  // writer does: each piece is within the limit and no more units than bytes, and together they
  // are the whole text.
  const std::string characters[] = {"a", "\xC3\xA9", "\xE6\x96\x87", "\xF0\x9F\x98\x80",
                                    "\xED\xB0\x80"};
  std::string text;
  for (int i = 0; i < 40000; ++i)
    text += characters[(i * 7 + i / 3) % 5];
  constexpr std::size_t kLimit = 1u << 15;
  std::u16string joined;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t length = utf8_prefix_length_at_character_end(rest, kLimit);
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, kLimit);
    const std::u16string units = utf8_to_utf16(rest.substr(0, length));
    EXPECT_LE(units.size(), length);
    joined += units;
    rest.remove_prefix(length);
  }
  EXPECT_EQ(joined, utf8_to_utf16(text));
  EXPECT_EQ(joined.find(u'\uFFFD'), std::u16string::npos);
}

}  // namespace
}  // namespace kestrola
