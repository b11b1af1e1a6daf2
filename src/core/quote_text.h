// Quoting texts for error reports.
#pragma once

#include <string>
#include <string_view>

namespace kestrola {

/// Appends `text` (valid UTF-8) in double quotes, escaping what a reader could not see or could
/// misread: \0 \t \n \r \" \\, and \u{hex} for Grapheme_Extend and non-printable characters.
void quote_text(std::string_view text, std::string& out);

}  // namespace kestrola
