// The description of the program's one command: what the parse accepts and what the help shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrola {

/// What meeting an argument does.
enum class ArgumentAction {
  StoreValue,      // a positional: its value is kept
  RequestHelp,     // prints the help and ends the process
  RequestVersion,  // prints the version and ends the process
};

struct ArgumentDefinition {
  std::string_view id = {};
  ArgumentAction action = ArgumentAction::StoreValue;
  std::string_view description = {};
  /// For a positional: its value name ("FILE"); empty for a flag.
  std::string_view value_name = {};
  bool required = false;
  /// For a flag: its short name character and its long name without dashes.
  char short_name = '\0';
  std::string_view long_name = {};

  bool is_positional() const { return !value_name.empty(); }
  bool is_flag() const { return !is_positional(); }
};

struct CommandDefinition {
  std::string_view name;
  std::string_view version;
  std::string_view description;
  /// In definition order: the program's own arguments first, then the built-in flags once the
  /// definition is completed. Positionals take positions in this order, starting at 1.
  std::vector<ArgumentDefinition> arguments;
};

/// The program's own definition: name, version, description and the `file` positional. The
/// built-in flags are not in it yet.
CommandDefinition make_command_definition();

/// Adds the built-in flags `help` and `version` after the program's own arguments.
void complete_command_definition(CommandDefinition& command);

/// make_command_definition followed by complete_command_definition.
CommandDefinition completed_command_definition();

/// How an argument is named in messages: "<FILE>" for a positional, "--help" for a flag.
std::string display_form(const ArgumentDefinition& argument);

}  // namespace kestrola
