/*
 * Builds the command's argument table in two stages, the positional first and the built-in flags
 * after it. Flags and positionals share one struct and are told apart only by whether value_name
 * is set, which is why the flag entries leave it out. The table's order is also the order in which
 * positionals take their places.
 */
#include "cli/command_definition.h"

#include "cli/version.h"

namespace kestrola {

CommandDefinition make_command_definition() {
  CommandDefinition command{
      .name = "kestrola",
      .version = kVersion,
      .description = "A git textconv utility for Sphinx object inventory files",
      .arguments = {},
  };
  command.arguments.push_back(ArgumentDefinition{
      .id = "file",
      .action = ArgumentAction::StoreValue,
      .description = "Path to the file to convert to plain text",
      .value_name = "FILE",
      .required = true,
  });
  return command;
}

// Appends without looking at what is already there, so a second call on the same definition would
// list both flags twice.
void complete_command_definition(CommandDefinition& command) {
  // None of the arguments nor the command has a longer description, so there is one help text
  // and its flag needs only the short description.
  command.arguments.push_back(ArgumentDefinition{
      .id = "help",
      .action = ArgumentAction::RequestHelp,
      .description = "Print help",
      .short_name = 'h',
      .long_name = "help",
  });
  command.arguments.push_back(ArgumentDefinition{
      .id = "version",
      .action = ArgumentAction::RequestVersion,
      .description = "Print version",
      .short_name = 'V',
      .long_name = "version",
  });
}

CommandDefinition completed_command_definition() {
  CommandDefinition command = make_command_definition();
  complete_command_definition(command);
  return command;
}

// A flag is named by its long name alone, so one given as -h still appears as --help.
std::string display_form(const ArgumentDefinition& argument) {
  if (argument.is_positional())
    return "<" + std::string(argument.value_name) + ">";
  return "--" + std::string(argument.long_name);
}

}  // namespace kestrola
