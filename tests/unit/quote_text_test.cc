#include "core/quote_text.h"
#include "support/string_text_sink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrola {
namespace {

using namespace std::string_view_literals;

struct QuoteCase {
  std::string_view text;      // UTF-8 input
  std::string_view expected;  // the quoted form, quotes included
};

// Characters with an escape of their own, and the apostrophe, which has none.
constexpr QuoteCase kShortEscapes[] = {
    {"", R"("")"},                        // Empty text: just the quotes.
    {"missing.inv", R"("missing.inv")"},  // Plain ASCII passes through.
    {"a\"b", R"("a\"b")"},                // Double quote.
    {"a\\b", R"("a\\b")"},                // Backslash is doubled.
    {"it's", R"("it's")"},                // Apostrophe stays as it is.
    {"a\0b"sv, R"("a\0b")"},              // NUL inside the text.
    {"\0"sv, R"("\0")"},                  // NUL alone.
    {"a\tb", R"("a\tb")"},                // Tab.
    {"line\n", R"("line\n")"},            // Line feed at the end.
    {"\r\n", R"("\r\n")"},                // CR LF line terminator.
    {"\\\"\\", R"("\\\"\\")"},            // Only escapes, back to back.
    {" ~", R"(" ~")"},                    // Both ends of the pass-through byte range.
};

// Everything else that is not shown as itself becomes \u{hex}: lowercase, no leading zeros.
constexpr QuoteCase kUnicodeEscapes[] = {
    {"\x01", R"("\u{1}")"},                           // Control with a one-digit code.
    {"\x1b[0m", R"("\u{1b}[0m")"},                    // ESC, then plain text.
    {"\x1f", R"("\u{1f}")"},                          // Last C0 control before SPACE.
    {"\x7f", R"("\u{7f}")"},                          // DEL.
    {"\u0085", R"("\u{85}")"},                        // NEXT LINE, a C1 control.
    {"a\u00a0b", R"("a\u{a0}b")"},                    // NO-BREAK SPACE is Zs.
    {"\u3000", R"("\u{3000}")"},                      // IDEOGRAPHIC SPACE, Zs outside Latin-1.
    {"\u00ad", R"("\u{ad}")"},                        // SOFT HYPHEN is Cf.
    {"\u200b", R"("\u{200b}")"},                      // ZERO WIDTH SPACE is Cf.
    {"\u200d", R"("\u{200d}")"},                      // ZERO WIDTH JOINER is Cf.
    {"\u2028", R"("\u{2028}")"},                      // LINE SEPARATOR, Zl.
    {"\u2029", R"("\u{2029}")"},                      // PARAGRAPH SEPARATOR, Zp.
    {"\ue000", R"("\u{e000}")"},                      // First private use character.
    {"\U000f0000", R"("\u{f0000}")"},                 // Supplementary private use plane.
    {"\U0010fffd", R"("\u{10fffd}")"},                // Last private use character.
    {"\u0378", R"("\u{378}")"},                       // Unassigned gap in the Greek block.
    {"\ufdd0", R"("\u{fdd0}")"},                      // Noncharacter in Arabic Presentation Forms.
    {"\uffff", R"("\u{ffff}")"},                      // Noncharacter at the end of the BMP.
    {"\U0001fffe", R"("\u{1fffe}")"},                 // Noncharacter at the end of plane 1.
    {"\U00040000", R"("\u{40000}")"},                 // Plane 4, wholly unassigned.
    {"\U000e0000", R"("\u{e0000}")"},                 // Unassigned start of plane 14.
    {"\U000e0001", R"("\u{e0001}")"},                 // LANGUAGE TAG is Cf.
    {"\U0010ffff", R"("\u{10ffff}")"},                // Highest code point, a noncharacter.
    {"\U0003347a", R"("\u{3347a}")"},                 // First unassigned after CJK Extension J.
    {"x\ty\x1bz\u2028", R"("x\ty\u{1b}z\u{2028}")"},  // Runs between several escapes.
};

// Grapheme_Extend wins over printable, wherever the character stands.
constexpr QuoteCase kGraphemeExtend[] = {
    {"\u0301abc", R"("\u{301}abc")"},                    // COMBINING ACUTE ACCENT at the start.
    {"e\u0301", R"("e\u{301}")"},                        // Decomposed é: the mark after its base.
    {"\u00e9\u0301\u6f22", "\"\u00e9\\u{301}\u6f22\""},  // Multibyte runs on both sides.
    {"\u0300\u036f", R"("\u{300}\u{36f}")"},  // Both ends of Combining Diacritical Marks.
    {"\u20dd", R"("\u{20dd}")"},              // COMBINING ENCLOSING CIRCLE is Me.
    {"\u09be", R"("\u{9be}")"},               // BENGALI VOWEL SIGN AA: Mc, yet Grapheme_Extend.
    {"\u0903", "\"\u0903\""},                 // DEVANAGARI SIGN VISARGA: Mc, not Grapheme_Extend.
    {"\uff9e", R"("\u{ff9e}")"},              // HALFWIDTH KATAKANA VOICED SOUND MARK is Lm.
    {"\u200c", R"("\u{200c}")"},              // ZERO WIDTH NON-JOINER: Cf and Grapheme_Extend.
    {"\U000e0020", R"("\u{e0020}")"},         // TAG SPACE: Cf and Grapheme_Extend.
    {"\U000e0100", R"("\u{e0100}")"},         // VARIATION SELECTOR-17, Mn in plane 14.
    {"\U0001f3fb", "\"\U0001f3fb\""},         // Emoji skin tone modifier: Sk, not extending.
};

// Printable characters are written as they stand, in every UTF-8 length.
constexpr QuoteCase kAsThemselves[] = {
    {"\u00e9\u00df\u6f22", "\"\u00e9\u00df\u6f22\""},  // é ß 漢.
    {"\u00a1", "\"\u00a1\""},                          // First printable after NBSP.
    {"\ufffd", "\"\ufffd\""},                          // REPLACEMENT CHARACTER.
    {"\U00010000", "\"\U00010000\""},                  // First code point of plane 1.
    {"\U0001f600", "\"\U0001f600\""},                  // GRINNING FACE.
    {"\U00020000", "\"\U00020000\""},                  // CJK Extension B.
    {"a b", "\"a b\""},                                // SPACE, the one printable Zs.
};

// Assigned in Unicode 17.0 and unassigned before it.
constexpr QuoteCase kNewInUnicode17[] = {
    {"\u20c1", "\"\u20c1\""},          // SAUDI RIYAL SIGN, Sc.
    {"\u088f", "\"\u088f\""},          // ARABIC LETTER NOON WITH RING ABOVE.
    {"\ua7ce", "\"\ua7ce\""},          // LATIN CAPITAL LETTER PHARYNGEAL VOICED FRICATIVE.
    {"\U00010940", "\"\U00010940\""},  // SIDETIC LETTER N01, a new script.
    {"\U00016ea0", "\"\U00016ea0\""},  // BERIA ERFE CAPITAL LETTER ARKAB.
    {"\U00011de0", "\"\U00011de0\""},  // TOLONG SIKI DIGIT ZERO.
    {"\U00011b61", "\"\U00011b61\""},  // SHARADA VOWEL SIGN OOE: Mc, not extending.
    {"\U0001fa8a", "\"\U0001fa8a\""},  // TROMBONE.
    {"\U000323b0", "\"\U000323b0\""},  // First ideograph of CJK Extension J.
    {"\u1acf", R"("\u{1acf}")"},       // COMBINING DOUBLE CARON.
    {"a\u1ae0", R"("a\u{1ae0}")"},     // COMBINING LEFT TACK ABOVE.
    {"\U00011b60", R"("\u{11b60}")"},  // SHARADA VOWEL SIGN OE, Mn.
    {"\U0001e6e3", R"("\u{1e6e3}")"},  // TAI YO SIGN UE, Mn.
    {"\U00010efa", R"("\u{10efa}")"},  // ARABIC DOUBLE VERTICAL BAR BELOW.
};

// Callers pass valid UTF-8; should they not, each maximal ill-formed subsequence shows as one
// U+FFFD, and the bytes around it are untouched.
constexpr QuoteCase kIllFormed[] = {
    {"a\xffz", "\"a\ufffdz\""},                  // Byte that never begins a sequence.
    {"\xc0\x80", "\"\ufffd\ufffd\""},            // Overlong NUL: two bad bytes.
    {"\xe2\x82", "\"\ufffd\""},                  // Three-byte sequence cut short at the end.
    {"\xe2\x82z", "\"\ufffdz\""},                // ... and cut short before ASCII.
    {"\xe0\x80\xaf", "\"\ufffd\ufffd\ufffd\""},  // Overlong three-byte slash.
    {"\xf0\x80\x80\xaf", "\"\ufffd\ufffd\ufffd\ufffd\""},  // Overlong four-byte slash.
    {"\xed\xa0\x80", "\"\ufffd\ufffd\ufffd\""},            // Encoded surrogate U+D800.
    {"\xf4\x90\x80\x80", "\"\ufffd\ufffd\ufffd\ufffd\""},  // Above U+10FFFF.
    {"\x80\"", "\"\ufffd\\\"\""},                          // Stray continuation byte, then a quote.
};

template <std::size_t N>
void expect_quoted_forms(const QuoteCase (&cases)[N]) {
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(testing::quoted_text(c.text), c.expected);
  }
}

TEST(QuoteText, ShortEscapes) {
  expect_quoted_forms(kShortEscapes);
}

TEST(QuoteText, UnicodeEscapes) {
  expect_quoted_forms(kUnicodeEscapes);
}

TEST(QuoteText, GraphemeExtendIsEscaped) {
  expect_quoted_forms(kGraphemeExtend);
}

TEST(QuoteText, PrintableAsThemselves) {
  expect_quoted_forms(kAsThemselves);
}

TEST(QuoteText, NewInUnicode17) {
  expect_quoted_forms(kNewInUnicode17);
}

TEST(QuoteText, IllFormedBecomesReplacementCharacter) {
  expect_quoted_forms(kIllFormed);
}

TEST(QuoteText, AppendsWithoutTouchingWhatIsThere) {
  std::string out = "Error: ArgNotAFile(";
  testing::StringTextSink sink(out);
  ASSERT_TRUE(quote_text("a\tb", sink).ok());
  out += ')';
  EXPECT_EQ(out, R"(Error: ArgNotAFile("a\tb"))");
}

TEST(QuoteText, EveryAsciiByteBetweenLetters) {
  // Each byte alone between letters: the run copying around an escape must not drop or repeat
  // the neighbours.
  for (int b = 0; b < 0x80; ++b) {
    const char c = static_cast<char>(b);
    std::string expected;
    switch (c) {
      case '\0':
        expected = "\\0";
        break;
      case '\t':
        expected = "\\t";
        break;
      case '\n':
        expected = "\\n";
        break;
      case '\r':
        expected = "\\r";
        break;
      case '"':
        expected = "\\\"";
        break;
      case '\\':
        expected = "\\\\";
        break;
      default:
        if (b < 0x20 || b == 0x7f) {
          static constexpr char kHex[] = "0123456789abcdef";
          expected = "\\u{";
          if (b >= 0x10) {
            expected += kHex[b >> 4];
          }
          expected += kHex[b & 0xF];
          expected += '}';
        } else {
          expected = std::string(1, c);
        }
    }
    std::string text = "ab";
    text.insert(1, 1, c);
    EXPECT_EQ(testing::quoted_text(text), "\"a" + expected + "b\"") << "byte " << b;
  }
}

}  // namespace
}  // namespace kestrola
