/*
 * Checks that completing a command definition appends the help and version flags behind the
 * arguments it already has, and that each argument then has the expected display form.
 */
#include "cli/command_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrola {
namespace {

// Keeps the order of the arguments, so comparing the result checks positions as well as presence.
std::vector<std::string> ids_of(const CommandDefinition& command) {
  std::vector<std::string> ids;
  for (const ArgumentDefinition& argument : command.arguments)
    ids.emplace_back(argument.id);
  return ids;
}

TEST(CommandDefinition, CompletionAddsTheBuiltInFlagsAfterTheProgramsOwn) {
  CommandDefinition command = make_command_definition();
  EXPECT_EQ(ids_of(command), (std::vector<std::string>{"file"}));
  complete_command_definition(command);
  // The order matters: it breaks ties in the suggestion search.
  EXPECT_EQ(ids_of(command), (std::vector<std::string>{"file", "help", "version"}));
  std::vector<std::string> forms;
  for (const ArgumentDefinition& argument : command.arguments)
    forms.push_back(display_form(argument));
  EXPECT_EQ(forms, (std::vector<std::string>{"<FILE>", "--help", "--version"}));
}

}  // namespace
}  // namespace kestrola
