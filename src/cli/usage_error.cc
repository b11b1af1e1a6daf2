/*
 * Builds the message for a command line that was not accepted, and ends the process with it.
 * Rendering looks for a similar long flag first, because the result decides which tip is shown and
 * which flags the usage line names. The blocks are then appended in reading order to one
 * StyledText, which reporting writes in a single call before it ends the process.
 */
#include "cli/usage_error.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/jaro_similarity.h"
#include "cli/write_styled.h"
#include "core/end_process.h"
#include "core/exit_status.h"

namespace kestrola {

namespace {

constexpr std::string_view kIndent = "  ";
// Goes in front of each block after the first, so a block that is left out leaves no gap.
constexpr std::string_view kBlockSeparator = "\n\n";
// Below this similarity a flag is too far from what was typed to be worth proposing.
constexpr double kSuggestionThreshold = 0.7;

void render_body(const UsageError& error, StyledText& text) {
  switch (error.kind) {
    case UsageErrorKind::UnexpectedArgument:
      text.plain("unexpected argument '").styled(kStyles.invalid, error.offending).plain("' found");
      break;
    case UsageErrorKind::UnexpectedValue:
      // `at(0)` needs the flag's display form in `arguments`, and EmptyValue needs its argument's
      // there too; an empty list throws std::out_of_range.
      text.plain("unexpected value '")
          .styled(kStyles.invalid, error.offending)
          .plain("' for '")
          .styled(kStyles.literal, error.arguments.at(0))
          .plain("' found; no more were expected");
      break;
    case UsageErrorKind::MissingRequired:
      // Plural even for one entry.
      text.plain("the following required arguments were not provided:");
      // Each argument gets its own indented line, the newline coming first so that the list does
      // not end in one.
      for (const std::string& argument : error.arguments)
        text.plain("\n").plain(kIndent).styled(kStyles.valid, argument);
      break;
    case UsageErrorKind::EmptyValue:
      text.plain("a value is required for '")
          .styled(kStyles.invalid, error.arguments.at(0))
          .plain("' but none was supplied");
      break;
  }
}

bool has_positional(const CommandDefinition& command) {
  for (const ArgumentDefinition& argument : command.arguments) {
    if (argument.is_positional())
      return true;
  }
  return false;
}

}  // namespace

StyledText render_usage_error(const UsageError& error, const CommandDefinition& command,
                              std::string_view invocation_name) {
  const bool unexpected = error.kind == UsageErrorKind::UnexpectedArgument;
  std::optional<std::string> suggestion;
  // Only an unknown long flag carries a typed name to compare; short flags and surplus values get
  // no suggestion.
  if (unexpected && error.origin == ArgumentOrigin::LongFlag)
    suggestion = suggest_long_flag(error.typed_name, command);
  // A copy, because the error is const and the suggested flag has to join the flags shown in the
  // usage line.
  std::vector<std::string> usage_flags = error.usage_flags;
  if (suggestion)
    usage_flags.push_back(*suggestion);

  StyledText text;
  text.styled(kStyles.error, "error:").plain(" ");
  render_body(error, text);

  if (suggestion) {
    text.plain(kBlockSeparator)
        .plain(kIndent)
        .styled(kStyles.valid, "tip:")
        .plain(" a similar argument exists: '")
        .styled(kStyles.valid, *suggestion)
        .plain("'");
  }

  // Passing a flag-like text as a value only makes sense when something takes a value, and is not
  // offered when a flag was probably meant.
  const bool flag_like =
      error.origin == ArgumentOrigin::LongFlag || error.origin == ArgumentOrigin::ShortFlag;
  // With a positional defined, an unknown "-x" gets the tip to use '-- -x'. A long flag gets here
  // only when no defined flag was similar enough.
  if (unexpected && flag_like && !suggestion && has_positional(command)) {
    text.plain(kBlockSeparator)
        .plain(kIndent)
        .styled(kStyles.valid, "tip:")
        .plain(" to pass '")
        .styled(kStyles.invalid, error.offending)
        .plain("' as a value, use '")
        .styled(kStyles.valid, "-- " + error.offending)
        .plain("'");
  }

  // EmptyValue skips the separator together with the usage line, so one empty line still precedes
  // the closing line.
  if (error.kind != UsageErrorKind::EmptyValue) {
    text.plain(kBlockSeparator);
    text.append(render_titled_usage(command, invocation_name, usage_flags));
  }

  text.plain(kBlockSeparator)
      .plain("For more information, try '")
      .styled(kStyles.literal, "--help")
      .plain("'.\n");
  return text;
}

void report_usage_error(StandardStreams& streams, const UsageError& error,
                        const CommandDefinition& command, std::string_view invocation_name) {
  const StyledText message = render_usage_error(error, command, invocation_name);
  // Nothing better can be done when standard error cannot take the message.
  (void)write_styled(streams, OutputStream::StandardError, message);
  // Standard error already has the message when this flushes what standard output still buffers
  // and exits.
  end_process(streams, ExitStatus::UsageError);
}

std::optional<std::string> suggest_long_flag(std::string_view typed_name,
                                             const CommandDefinition& command) {
  std::optional<std::string> best;
  // Not compared until `best` is set, so the starting value never competes with a real score.
  double best_score = 0.0;
  for (const ArgumentDefinition& argument : command.arguments) {
    // The result is "--" plus the long name, so an argument without one cannot be proposed.
    if (!argument.is_flag() || argument.long_name.empty())
      continue;
    // Both names are compared without dashes. A score of exactly 0.7 is rejected; with 0.8, 0.9
    // and 0.9 in order of definition, the third is returned.
    const double score = jaro_similarity(typed_name, argument.long_name);
    // ">=" so that among equal scores the candidate defined later wins.
    if (score > kSuggestionThreshold && (!best || score >= best_score)) {
      best = "--" + std::string(argument.long_name);
      best_score = score;
    }
  }
  return best;
}

}  // namespace kestrola
