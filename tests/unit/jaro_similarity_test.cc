#include "cli/jaro_similarity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrola {
namespace {

struct ScoreCase {
  const char* a;
  const char* b;
  double expected;  // to four decimals
};

TEST(JaroSimilarity, Scores) {
  const ScoreCase cases[] = {
      // Typed flag names against the command's long names.
      {"hepl", "help", 0.9167},
      {"hepl", "version", 0.4643},
      {"hel", "help", 0.9167},
      {"hel", "version", 0.4921},
      {"h", "help", 0.75},
      {"h", "version", 0.0},
      {"Help", "help", 0.8333},
      {"Help", "version", 0.4643},
      {"HELP", "help", 0.0},  // case-sensitive
      {"HELP", "version", 0.0},
      {"e", "help", 0.75},
      {"e", "version", 0.7143},
      {"v", "help", 0.0},
      {"v", "version", 0.7143},
      {"verison", "help", 0.4643},
      {"verison", "version", 0.9524},  // one transposition
      {"verbose", "help", 0.4643},
      {"verbose", "version", 0.7429},
      {"V", "version", 0.0},
      {"foo", "help", 0.0},
      // Empty texts.
      {"", "", 1.0},
      {"", "help", 0.0},
      {"help", "", 0.0},
      // Identical texts.
      {"version", "version", 1.0},
      // Well-known reference pairs.
      {"MARTHA", "MARHTA", 0.9444},
      {"DWAYNE", "DUANE", 0.8222},
      {"DIXON", "DICKSONX", 0.7667},
      // Characters outside the window do not match: "a" is 3 away, the window is 1.
      {"abcd", "bcda", 0.8333},
      // The window is max(2, 4) / 2 - 1 = 1, so "p" (2 away from the "p" of "help") does not
      // match; a window of 2 would make it 0.8333 and propose --help for "--hp".
      {"hp", "help", 0.5833},
      // Two characters of one byte each against one of two bytes: counted as scalar values, "hé"
      // has length 2 (as bytes it would be 3 and score 0.5278).
      {"h\xC3\xA9", "help", 0.5833},
      // The same multi-byte character matches itself.
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", 1.0},
      // U+FFFD, the display form of undecodable bytes, matches nothing here.
      {"\xEF\xBF\xBD", "help", 0.0},
  };
  for (const ScoreCase& c : cases) {
    EXPECT_NEAR(jaro_similarity(c.a, c.b), c.expected, 0.00005) << c.a << " vs " << c.b;
  }
}

TEST(JaroSimilarity, IsSymmetricForTheseTexts) {
  const char* texts[] = {"hepl", "help", "version", "verison", "e", "DWAYNE", "DUANE"};
  for (const char* a : texts) {
    for (const char* b : texts)
      EXPECT_DOUBLE_EQ(jaro_similarity(a, b), jaro_similarity(b, a)) << a << " vs " << b;
  }
}

}  // namespace
}  // namespace kestrola
