// The name the usage lines show for the program: what it was started as, not what it is called.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/command_definition.h"
#include "platform/process.h"

namespace kestrola {

/// The name shown in usage lines: the last component of the path the program was started by
/// (`first_argument`, the first element of the argument vector; nullopt when the vector is empty),
/// with the platform's program suffix (".exe" in any case on Windows) dropped from its end.
/// Where the platform has drives, a leading drive ("C:") is no part of any component. Components
/// end at any of `form.separators`; repeated and trailing separators and every "." component but a
/// leading one are skipped first. Falls back to the command name when there is no first element,
/// when the last component is the root, "." or "..", when nothing but the suffix is left, or when
/// it is not valid UTF-8.
std::string invocation_name(std::optional<std::string_view> first_argument,
                            const CommandDefinition& command, const ProgramPathForm& form = {});

}  // namespace kestrola
