// The help, usage and version texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_definition.h"
#include "cli/styles.h"
#include "platform/process.h"

namespace kestrola {

/// The name shown in usage lines: the last component of the path the program was started by
/// (`first_argument`, the first element of the argument vector; nullopt when the vector is empty),
/// with the platform's program suffix (".exe" in any case on Windows) dropped from its end.
/// Components end at any of `form.separators`; repeated and trailing separators and every "."
/// component but a leading one are skipped first. Falls back to the command name when there is no
/// first element, when the last component is the root, "." or "..", when nothing but the suffix is
/// left, or when it is not valid UTF-8.
std::string invocation_name(std::optional<std::string_view> first_argument,
                            const CommandDefinition& command, const ProgramPathForm& form = {});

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
