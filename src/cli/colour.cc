#include "cli/colour.h"

#include <unistd.h>

#include <cstdlib>

namespace kestrola {

namespace {

bool is_non_empty(const std::optional<std::string_view>& value) {
  return value.has_value() && !value->empty();
}

std::optional<std::string_view> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string_view(value);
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
      .no_color = environment_value("NO_COLOR"),
      .clicolor_force = environment_value("CLICOLOR_FORCE"),
      .clicolor = environment_value("CLICOLOR"),
      .term = environment_value("TERM"),
      .ci = environment_value("CI"),
  };
}

bool decide_colour_for_descriptor(int fd) {
  return decide_colour(read_colour_environment(), ::isatty(fd) == 1);
}

}  // namespace kestrola
