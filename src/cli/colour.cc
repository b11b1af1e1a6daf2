#include "cli/colour.h"

#include "platform/process.h"

namespace kestrola {

namespace {

bool is_non_empty(const std::optional<std::string_view>& value) {
  return value.has_value() && !value->empty();
}

}  // namespace

bool decide_colour(const ColourEnvironment& environment, bool is_terminal) {
  // The order matters: an explicit refusal beats forcing, forcing beats everything the terminal
  // test would say, and only a terminal can turn colour on by itself.
  if (is_non_empty(environment.no_color))
    return false;
  if (is_non_empty(environment.clicolor_force))
    return true;
  if (environment.clicolor == "0")
    return false;
  if (!is_terminal)
    return false;
  if (environment.term.has_value() && *environment.term != "dumb")
    return true;
  if (environment.clicolor.has_value())
    return true;
  return environment.ci.has_value();
}

ColourEnvironment read_colour_environment() {
  return ColourEnvironment{
      .no_color = environment_variable("NO_COLOR"),
      .clicolor_force = environment_variable("CLICOLOR_FORCE"),
      .clicolor = environment_variable("CLICOLOR"),
      .term = environment_variable("TERM"),
      .ci = environment_variable("CI"),
  };
}

bool decide_colour_for_descriptor(int fd) {
  return decide_colour(read_colour_environment(), is_terminal(fd));
}

}  // namespace kestrola
