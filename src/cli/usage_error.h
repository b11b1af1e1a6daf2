// A usage error: the facts the parse finds, the message made of them, and its report.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_definition.h"
#include "cli/styles.h"
#include "core/standard_streams.h"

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
/// ExitStatus::UsageError.
[[noreturn]] void report_usage_error(StandardStreams& streams, const UsageError& error,
                                     const CommandDefinition& command,
                                     std::string_view invocation_name);

}  // namespace kestrola
