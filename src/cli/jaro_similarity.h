// Similarity of short texts, for proposing the flag a user probably meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command_definition.h"

namespace kestrola {

/// The Jaro similarity of two UTF-8 texts, compared as sequences of Unicode scalar values
/// (case-sensitive, no prefix bonus): 1 for two empty texts, 0 when exactly one is empty or nothing
/// matches, otherwise (m/|a| + m/|b| + (m - t)/m) / 3 in double precision. Ill-formed bytes count
/// as U+FFFD.
double jaro_similarity(std::string_view a, std::string_view b);

/// The long form ("--help") of the command's long flag most similar to `typed_name`, when one
/// scores strictly more than 0.7; among equal best scores the one defined later wins. nullopt when
/// none qualifies.
std::optional<std::string> suggest_long_flag(std::string_view typed_name,
                                             const CommandDefinition& command);

}  // namespace kestrola
