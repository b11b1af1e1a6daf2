#include "cli/parse_command_line.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_definition.h"
#include "cli/help_text.h"
#include "cli/invocation_name.h"
#include "cli/parse_arguments.h"
#include "cli/usage_error.h"
#include "cli/write_styled.h"
#include "core/end_process.h"
#include "core/exit_status.h"
#include "platform/process.h"

namespace kestrola {

namespace {

// Help and version requests: the text goes to standard output, and a failure to write it (a
// closed pipe, a closed descriptor) is not worth reporting.
[[noreturn]] void print_and_exit(StandardStreams& streams, const StyledText& text) {
  (void)write_styled(streams, OutputStream::StandardOutput, text);
  end_process(streams, ExitStatus::Success);
}

}  // namespace

CliArgs parse_command_line(int argc, char** argv, StandardStreams& streams) {
  const CommandDefinition command = completed_command_definition();

  // The invocation path is only a name for the usage line, never an argument. An empty vector has
  // none, and the parse then sees no arguments at all.
  std::optional<std::string_view> invocation_path;
  if (argc > 0 && argv[0] != nullptr)
    invocation_path = argv[0];
  const std::string name = invocation_name(invocation_path, command, program_path_form());
  std::vector<std::string_view> arguments;
  for (int index = 1; index < argc && argv[index] != nullptr; ++index)
    arguments.emplace_back(argv[index]);

  ParseOutcome outcome = parse_arguments(arguments, command);
  if (auto* parsed = std::get_if<Parsed>(&outcome))
    return std::move(parsed->args);
  if (std::holds_alternative<HelpRequested>(outcome))
    print_and_exit(streams, render_help(command, name));
  if (std::holds_alternative<VersionRequested>(outcome))
    print_and_exit(streams, render_version(command));
  report_usage_error(streams, std::get<Failed>(outcome).error, command, name);
}

}  // namespace kestrola
