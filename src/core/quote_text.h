// Quoting texts for error reports.
#pragma once

#include <string>
#include <string_view>

namespace kestrola {

/// Appends `text` to `out` in double quotes, so that an error message shows exactly which
/// characters it holds. NUL, tab, line feed, carriage return, the double quote and the backslash
/// become "\0", "\t", "\n", "\r", "\"" and "\\"; characters with the Grapheme_Extend property and
/// characters that are not printable (see is_printable) become "\u{hex}", the code point in
/// lowercase hexadecimal without leading zeros; everything else, the apostrophe included, is
/// written as it stands.
///
/// `text` must be valid UTF-8. Should it not be, each maximal ill-formed subsequence is written
/// as U+FFFD, so the output is valid UTF-8 either way.
void quote_text(std::string_view text, std::string& out);

}  // namespace kestrola
