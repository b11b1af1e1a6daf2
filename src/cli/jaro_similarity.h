// Similarity of short texts, for proposing the flag a user probably meant.
#pragma once

#include <string_view>

namespace kestrola {

/// The Jaro similarity of two UTF-8 texts, compared as sequences of Unicode scalar values
/// (case-sensitive, no prefix bonus): 1 for two empty texts, 0 when exactly one is empty or nothing
/// matches, otherwise (m/|a| + m/|b| + (m - t)/m) / 3 in double precision. Ill-formed bytes count
/// as U+FFFD.
double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace kestrola
