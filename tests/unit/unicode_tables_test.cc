#include "core/unicode_tables.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrola {
namespace {

struct CategorySample {
  char32_t code_point;
  std::string_view category;  // two-letter general category
  bool grapheme_extend;
};

// Samples read from the character database by the same script that writes the tables, but
// kept as categories: the printable rule is applied here, not copied from the tables.
constexpr CategorySample kSamples[] = {
#include "unicode_samples.inc"
};

bool printable_category(std::string_view category) {
  for (std::string_view hidden : {"Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp", "Zs"}) {
    if (category == hidden) {
      return false;
    }
  }
  return true;
}

TEST(UnicodeTables, AgreeWithSampledCategories) {
  for (const CategorySample& s : kSamples) {
    const bool printable = printable_category(s.category) || s.code_point == U' ';
    EXPECT_EQ(is_printable(s.code_point), printable)
        << std::hex << "U+" << static_cast<unsigned>(s.code_point) << " " << s.category;
    EXPECT_EQ(is_grapheme_extend(s.code_point), s.grapheme_extend)
        << std::hex << "U+" << static_cast<unsigned>(s.code_point);
  }
}

TEST(UnicodeTables, SamplesCoverEveryCategory) {
  // A script change that stopped sampling some category would quietly weaken the test above.
  for (std::string_view category :
       {"Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
        "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"}) {
    bool found = false;
    for (const CategorySample& s : kSamples) {
      found = found || s.category == category;
    }
    EXPECT_TRUE(found) << category;
  }
}

struct PropertyCase {
  char32_t code_point;
  bool printable;
  bool grapheme_extend;
};

constexpr PropertyCase kCases[] = {
    {0x0000, false, false},      // NUL, Cc.
    {0x001F, false, false},      // Last C0 control.
    {0x0020, true, false},       // SPACE: Zs, but printable.
    {0x007E, true, false},       // TILDE.
    {0x007F, false, false},      // DEL, Cc.
    {0x009F, false, false},      // Last C1 control.
    {0x00A0, false, false},      // NO-BREAK SPACE, Zs.
    {0x00AD, false, false},      // SOFT HYPHEN, Cf.
    {0x0301, true, true},        // COMBINING ACUTE ACCENT: printable Mn, extending.
    {0x0378, false, false},      // Unassigned in Greek and Coptic.
    {0x0903, true, false},       // DEVANAGARI SIGN VISARGA, Mc without Grapheme_Extend.
    {0x09BE, true, true},        // BENGALI VOWEL SIGN AA, Mc with Grapheme_Extend.
    {0x1680, false, false},      // OGHAM SPACE MARK, Zs.
    {0x200B, false, false},      // ZERO WIDTH SPACE, Cf.
    {0x200C, false, true},       // ZERO WIDTH NON-JOINER, Cf with Grapheme_Extend.
    {0x2028, false, false},      // LINE SEPARATOR, Zl.
    {0x2029, false, false},      // PARAGRAPH SEPARATOR, Zp.
    {0x3000, false, false},      // IDEOGRAPHIC SPACE, Zs.
    {0xD800, false, false},      // First surrogate, Cs.
    {0xDFFF, false, false},      // Last surrogate, Cs.
    {0xE000, false, false},      // First private use, Co.
    {0xF8FF, false, false},      // Last BMP private use, Co.
    {0xFDD0, false, false},      // Noncharacter.
    {0xFF9E, true, true},        // HALFWIDTH KATAKANA VOICED SOUND MARK, Lm with Grapheme_Extend.
    {0xFFFD, true, false},       // REPLACEMENT CHARACTER, So.
    {0xFFFE, false, false},      // Noncharacter.
    {0xFFFF, false, false},      // Noncharacter, last of the BMP.
    {0x10000, true, false},      // LINEAR B SYLLABLE B008 A, first of plane 1.
    {0x1F3FB, true, false},      // EMOJI MODIFIER FITZPATRICK TYPE-1-2: Sk, no longer extending.
    {0x1F600, true, false},      // GRINNING FACE.
    {0x2FFFF, false, false},     // Noncharacter at the end of plane 2.
    {0x40000, false, false},     // Plane 4, unassigned.
    {0xE0001, false, false},     // LANGUAGE TAG, Cf.
    {0xE0020, false, true},      // TAG SPACE, Cf with Grapheme_Extend.
    {0xE01EF, true, true},       // VARIATION SELECTOR-256, last Grapheme_Extend code point.
    {0xF0000, false, false},     // Plane 15 private use, Co.
    {0x10FFFD, false, false},    // Last private use, Co.
    {0x10FFFF, false, false},    // Highest code point, a noncharacter.
    {0x110000, false, false},    // Beyond Unicode.
    {0xFFFFFFFF, false, false},  // Far beyond Unicode.
    // Assigned in Unicode 17.0.
    {0x0295, true, false},    // LATIN LETTER PHARYNGEAL VOICED FRICATIVE: Ll before, Lo now.
    {0x088F, true, false},    // ARABIC LETTER NOON WITH RING ABOVE.
    {0x0C5C, true, false},    // TELUGU ARCHAIC SHRII.
    {0x1ACF, true, true},     // COMBINING DOUBLE CARON.
    {0x1ADD, true, true},     // COMBINING DOT-AND-RING BELOW, end of the new run.
    {0x1ADE, false, false},   // Still unassigned between the two new runs.
    {0x1AE0, true, true},     // COMBINING LEFT TACK ABOVE.
    {0x20C1, true, false},    // SAUDI RIYAL SIGN.
    {0x2B96, true, false},    // EQUALS SIGN WITH INFINITY ABOVE.
    {0xA7CE, true, false},    // LATIN CAPITAL LETTER PHARYNGEAL VOICED FRICATIVE.
    {0x10940, true, false},   // SIDETIC LETTER N01.
    {0x10EFA, true, true},    // ARABIC DOUBLE VERTICAL BAR BELOW.
    {0x11B60, true, true},    // SHARADA VOWEL SIGN OE, Mn.
    {0x11B61, true, false},   // SHARADA VOWEL SIGN OOE, Mc.
    {0x11DB0, true, false},   // TOLONG SIKI LETTER I.
    {0x16EA0, true, false},   // BERIA ERFE CAPITAL LETTER ARKAB.
    {0x1CEBA, true, false},   // FRAGILE SYMBOL.
    {0x1E6C0, true, false},   // TAI YO LETTER LOW KO.
    {0x1E6E3, true, true},    // TAI YO SIGN UE.
    {0x1FA8A, true, false},   // TROMBONE.
    {0x323B0, true, false},   // CJK UNIFIED IDEOGRAPH-323B0, first of Extension J.
    {0x33479, true, false},   // CJK UNIFIED IDEOGRAPH-33479, last of Extension J.
    {0x3347A, false, false},  // Unassigned after Extension J.
};

TEST(UnicodeTables, NamedCharacters) {
  for (const PropertyCase& c : kCases) {
    EXPECT_EQ(is_printable(c.code_point), c.printable)
        << std::hex << "U+" << static_cast<unsigned>(c.code_point);
    EXPECT_EQ(is_grapheme_extend(c.code_point), c.grapheme_extend)
        << std::hex << "U+" << static_cast<unsigned>(c.code_point);
  }
}

TEST(UnicodeTables, NoncharactersAreNeverPrintable) {
  // The last two code points of each of the 17 planes, and U+FDD0..U+FDEF.
  for (char32_t plane = 0; plane <= 0x10; ++plane) {
    for (char32_t c : {plane << 16 | 0xFFFE, plane << 16 | 0xFFFF}) {
      EXPECT_FALSE(is_printable(c)) << std::hex << "U+" << static_cast<unsigned>(c);
    }
  }
  for (char32_t c = 0xFDD0; c <= 0xFDEF; ++c) {
    EXPECT_FALSE(is_printable(c)) << std::hex << "U+" << static_cast<unsigned>(c);
  }
}

TEST(UnicodeTables, SurrogatesAndPrivateUseAreNeverPrintable) {
  for (char32_t c = 0xD800; c <= 0xF8FF; ++c) {
    EXPECT_FALSE(is_printable(c)) << std::hex << "U+" << static_cast<unsigned>(c);
  }
  for (char32_t c = 0xF0000; c <= 0x10FFFF; ++c) {
    ASSERT_FALSE(is_printable(c)) << std::hex << "U+" << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace kestrola
