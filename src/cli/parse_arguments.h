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

namespace kestrola {

enum class UsageErrorKind {
  UnexpectedArgument,  // an unknown flag, or a value with no position left
  UnexpectedValue,     // a value attached to a flag that takes none
  MissingRequired,     // a required argument never given
  EmptyValue,          // an empty value where one is required
};

/// Where an unexpected argument came from.
enum class ArgumentOrigin {
  LongFlag,      // an unknown "--name"
  ShortFlag,     // an unknown character, or bytes that are not UTF-8, in a "-" cluster
  SurplusValue,  // a positional value with no position left
};

/// One error on the command line with the facts its message needs. Texts from the user are already
/// decoded for display (ill-formed UTF-8 replaced by U+FFFD).
struct UsageError {
  UsageErrorKind kind = UsageErrorKind::MissingRequired;
  /// UnexpectedArgument: the offending text ("--hepl", "-x", "b"). UnexpectedValue: the attached
  /// value. Empty otherwise.
  std::string offending;
  /// UnexpectedArgument only.
  ArgumentOrigin origin = ArgumentOrigin::SurplusValue;
  /// LongFlag only: the typed name without the dashes and without any "=value".
  std::string typed_name;
  /// Display forms: UnexpectedValue, the flag the value was attached to ("--version");
  /// MissingRequired, the missing arguments ("<FILE>"); EmptyValue, the argument ("<FILE>").
  std::vector<std::string> arguments;
  /// Long forms of the flags named in the message's usage line: the flag of an UnexpectedValue.
  std::vector<std::string> usage_flags;

  friend bool operator==(const UsageError&, const UsageError&) = default;
};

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
