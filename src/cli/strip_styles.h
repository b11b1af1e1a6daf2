// Removal of terminal control sequences, for text written with colour off.
#pragma once

#include <string>
#include <string_view>

namespace kestrola {

/// Returns what of `text` a terminal would show as characters: printable ASCII, every non-ASCII
/// UTF-8 character, and tab, line feed, form feed and carriage return. Removed: escape sequences,
/// control sequences (CSI), command strings (OSC, DCS, SOS, PM, APC) with their contents and
/// terminators, every other C0 control and DEL. `text` is UTF-8, so bytes from 0x80 up are parts
/// of characters, never 8-bit C1 controls.
std::string strip_styles(std::string_view text);

}  // namespace kestrola
