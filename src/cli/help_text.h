// The help, usage and version texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_definition.h"
#include "cli/styles.h"

namespace kestrola {

/// The usage line without title and line feed: the invocation name, each of `used_flags` (long
/// forms such as "--help") once in the given order, then the positionals ("<FILE>").
StyledText render_usage(const CommandDefinition& command, std::string_view invocation_name,
                        const std::vector<std::string>& used_flags);

/// "Usage:" in its style, one space, and the usage line.
StyledText render_titled_usage(const CommandDefinition& command, std::string_view invocation_name,
                               const std::vector<std::string>& used_flags);

/// The help text: description, usage, then the Arguments and Options sections with their
/// descriptions aligned per section. Ends in exactly one "\n".
StyledText render_help(const CommandDefinition& command, std::string_view invocation_name);

/// "<command name> <version>\n"; it never uses the invocation name.
StyledText render_version(const CommandDefinition& command);

}  // namespace kestrola
