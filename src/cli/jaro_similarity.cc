/*
 * Decodes both texts to scalar values, pairs equal characters that stand near each other, and
 * scores the number of pairs and how far their order differs. The pairing pass marks the paired
 * characters in one vector per text. The transposition pass reads those marks, so it can run only
 * afterwards.
 */
#include "cli/jaro_similarity.h"

#include <algorithm>
#include <vector>

#include "core/utf8.h"

namespace kestrola {

namespace {

// Ill-formed bytes count as the U+FFFD that would replace them.
std::vector<char32_t> scalar_values(std::string_view text) {
  std::vector<char32_t> values;
  for (std::size_t index = 0; index < text.size();) {
    const Utf8Step step = decode_utf8_front(text.substr(index));
    values.push_back(step.well_formed ? step.scalar : U'\uFFFD');
    index += step.length;
  }
  return values;
}

}  // namespace

double jaro_similarity(std::string_view a_text, std::string_view b_text) {
  const std::vector<char32_t> a = scalar_values(a_text);
  const std::vector<char32_t> b = scalar_values(b_text);
  if (a.empty() && b.empty())
    return 1.0;
  if (a.empty() || b.empty())
    return 0.0;

  // Lengths 4 and 7 give 7 / 2 - 1 = 2. Two one-character texts would give -1 and leave no index
  // to compare, hence the floor of 0.
  const std::ptrdiff_t window = std::max<std::ptrdiff_t>(
      static_cast<std::ptrdiff_t>(std::max(a.size(), b.size())) / 2 - 1, 0);
  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(a.size()); ++i) {
    const std::ptrdiff_t low = std::max<std::ptrdiff_t>(i - window, 0);
    const std::ptrdiff_t high =
        std::min<std::ptrdiff_t>(i + window, static_cast<std::ptrdiff_t>(b.size()) - 1);
    for (std::ptrdiff_t j = low; j <= high; ++j) {
      // Marking b[j] as taken keeps a repeated character in a from pairing twice with the same one
      // in b.
      if (!b_matched[j] && b[j] == a[i]) {
        a_matched[i] = true;
        b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0)
    return 0.0;

  // Walk the matched characters of both texts in order and count where they disagree.
  std::size_t half_transpositions = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i])
      continue;
    // Both texts have equally many marks, so this stops before the end of b.
    while (!b_matched[j])
      ++j;
    if (a[i] != b[j])
      ++half_transpositions;
    ++j;
  }
  const double m = static_cast<double>(matches);
  // Whole transpositions: an odd half left over does not count.
  // NOLINTNEXTLINE(bugprone-integer-division)
  const double t = static_cast<double>(half_transpositions / 2);
  // For "hepl" and "help", m is 4 and two places disagree, so t is 1 and the result is (1 + 1 +
  // 3/4) / 3, about 0.917.
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) /
         3.0;
}

}  // namespace kestrola
