// Whether styles reach the user on a given output stream.
#pragma once

#include <optional>
#include <string_view>

namespace kestrola {

/// The environment variables the colour choice reads. An absent variable is nullopt; a variable
/// set to the empty string is an empty view, which is not the same.
struct ColourEnvironment {
  std::optional<std::string_view> no_color = std::nullopt;
  std::optional<std::string_view> clicolor_force = std::nullopt;
  std::optional<std::string_view> clicolor = std::nullopt;
  std::optional<std::string_view> term = std::nullopt;
  std::optional<std::string_view> ci = std::nullopt;
};

/// Whether text written to a stream keeps its styles (true) or is stripped (false), given the
/// environment and whether the stream is a terminal. Reads nothing else.
bool decide_colour(const ColourEnvironment& environment, bool is_terminal);

/// The current process environment's view of the colour variables. The views point into the
/// environment and are valid until it changes.
ColourEnvironment read_colour_environment();

/// decide_colour for an open descriptor, reading the environment and testing the descriptor now.
bool decide_colour_for_descriptor(int fd);

}  // namespace kestrola
