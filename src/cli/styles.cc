/*
 * Turns a style into SGR escape sequences and builds text by appending to one byte string, where a
 * styled span closes with a full reset.
 */
#include "cli/styles.h"

namespace kestrola {

std::string Style::start_sequence() const {
  std::string sequence;
  if (bold)
    sequence += "\x1b[1m";
  if (underline)
    sequence += "\x1b[4m";
  if (has_colour) {
    sequence += "\x1b[3";
    // Green has the value 2, so the sequence becomes "\x1b[32m".
    sequence += static_cast<char>('0' + static_cast<int>(colour));
    sequence += 'm';
  }
  return sequence;
}

std::string_view Style::reset_sequence() const {
  return is_plain() ? std::string_view() : std::string_view("\x1b[0m");
}

StyledText& StyledText::plain(std::string_view text) {
  bytes_ += text;
  return *this;
}

StyledText& StyledText::styled(const Style& style, std::string_view text) {
  bytes_ += style.start_sequence();
  bytes_ += text;
  bytes_ += style.reset_sequence();
  return *this;
}

StyledText& StyledText::append(const StyledText& other) {
  bytes_ += other.bytes_;
  return *this;
}

StyledText& StyledText::trim_trailing_whitespace() {
  std::size_t end = bytes_.find_last_not_of(" \t\n\v\f\r");
  // All white space gives npos and empties the text; "ab \n" has end 1 and is cut from 2. White
  // space before a reset sequence stays, since the reset ends in 'm'.
  bytes_.erase(end == std::string::npos ? 0 : end + 1);
  return *this;
}

}  // namespace kestrola
