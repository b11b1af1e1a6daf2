// The walk over the argument vector: classifies each element and decides the outcome. Pure: it
// neither prints nor exits.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/cli_args.h"
#include "cli/command_definition.h"
#include "cli/usage_error.h"

namespace kestrola {

/// Which spelling of a built-in flag was used.
enum class FlagForm { Short, Long };

struct Parsed {
  CliArgs args;
  friend bool operator==(const Parsed& a, const Parsed& b) { return a.args.file == b.args.file; }
};
struct HelpRequested {
  FlagForm form;
  friend bool operator==(const HelpRequested&, const HelpRequested&) = default;
};
struct VersionRequested {
  FlagForm form;
  friend bool operator==(const VersionRequested&, const VersionRequested&) = default;
};
struct Failed {
  UsageError error;
  friend bool operator==(const Failed&, const Failed&) = default;
};

using ParseOutcome = std::variant<Parsed, HelpRequested, VersionRequested, Failed>;

/// Walks `arguments` (the argument vector without the invocation path; raw bytes) against the
/// completed definition, left to right. The first element that decides the outcome ends the walk,
/// so only the first error is reported and a help or version request wins over everything after
/// it. A path is kept byte for byte and never decoded.
ParseOutcome parse_arguments(std::span<const std::string_view> arguments,
                             const CommandDefinition& command);

}  // namespace kestrola
