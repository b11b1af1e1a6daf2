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

}  // namespace
}  // namespace kestrola
