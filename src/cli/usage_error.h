// The message of a usage error and its report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command_definition.h"
#include "cli/parse_arguments.h"
#include "cli/styles.h"
#include "core/standard_streams.h"

namespace kestrola {

/// The long form ("--help") of the command's long flag most similar to `typed_name`, when one
/// scores strictly more than 0.7; among equal best scores the one defined later wins. nullopt when
/// none qualifies.
std::optional<std::string> suggest_long_flag(std::string_view typed_name,
                                             const CommandDefinition& command);

/// The whole message, block by block: the "error:" label and the body, then as the kind calls for
/// them a suggested flag or a tip on passing the text as a value, the titled usage line, and the
/// closing line pointing at "--help". Blocks are separated by one empty line; the message ends in
/// one "\n". Runs the suggestion search for an unknown long flag.
StyledText render_usage_error(const UsageError& error, const CommandDefinition& command,
                              std::string_view invocation_name);

/// Writes the message to standard error (a failed write is ignored) and ends the process with
/// status 2.
[[noreturn]] void report_usage_error(StandardStreams& streams, const UsageError& error,
                                     const CommandDefinition& command,
                                     std::string_view invocation_name);

}  // namespace kestrola
