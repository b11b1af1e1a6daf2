// Terminal styles of the command-line texts and the builder of styled text.
#pragma once

#include <string>
#include <string_view>

namespace kestrola {

/// The eight standard terminal colours, numbered as in the SGR foreground codes 30 to 37.
enum class TerminalColour { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

/// A set of effects and an optional text colour. A style with neither renders as nothing at all,
/// not even a reset.
struct Style {
  bool bold = false;
  bool underline = false;
  bool has_colour = false;
  TerminalColour colour = TerminalColour::Black;

  bool is_plain() const { return !bold && !underline && !has_colour; }
  /// One SGR sequence per effect, bold before underline, then the colour; never merged into one
  /// sequence with several parameters. Empty for a plain style.
  std::string start_sequence() const;
  /// "\x1b[0m" whatever the attributes were; empty for a plain style.
  std::string_view reset_sequence() const;
};

/// The roles of the styles in help texts and usage errors.
struct StyleSet {
  Style heading;      // section headings of the help
  Style usage_title;  // "Usage:"
  Style literal;      // what the user types as it stands: program and flag names
  Style placeholder;  // value names such as "<FILE>"
  Style error;        // the "error:" label
  Style valid;        // tips, suggestions, names of missing arguments
  Style invalid;      // the user's offending input
};

/// The command's styles; it has no option to change them.
inline constexpr StyleSet kStyles{
    .heading = {.bold = true, .underline = true},
    .usage_title = {.bold = true, .underline = true},
    .literal = {.bold = true},
    .placeholder = {},
    .error = {.bold = true, .has_colour = true, .colour = TerminalColour::Red},
    .valid = {.has_colour = true, .colour = TerminalColour::Green},
    .invalid = {.has_colour = true, .colour = TerminalColour::Yellow},
};

/// UTF-8 text in which each styled span is enclosed by its style's start sequence and the reset.
/// Built whole, then written once through write_styled.
class StyledText {
 public:
  StyledText& plain(std::string_view text);
  StyledText& styled(const Style& style, std::string_view text);
  StyledText& append(const StyledText& other);
  /// Removes ASCII white space at the very end of the text.
  StyledText& trim_trailing_whitespace();

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace kestrola
