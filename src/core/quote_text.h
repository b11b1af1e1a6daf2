// Quoting texts for error reports.
#pragma once

#include <string_view>

#include "core/io_failure.h"
#include "core/text_sink.h"

namespace kestrola {

/// Writes `text` to `out` in double quotes, so that an error message shows exactly which
/// characters it holds. NUL, tab, line feed, carriage return, the double quote and the backslash
/// become "\0", "\t", "\n", "\r", "\"" and "\\"; characters with the Grapheme_Extend property and
/// characters that are not printable (see is_printable) become "\u{hex}", the code point in
/// lowercase hexadecimal without leading zeros; everything else, the apostrophe included, is
/// written as it stands.
///
/// `text` may be any bytes (a path, a C library's description): each maximal ill-formed UTF-8
/// subsequence is written as U+FFFD, cut as decode_utf8_front cuts it (as decode_utf8_lossy does
/// for the usage errors), so the output is valid UTF-8 whatever came in.
///
/// The quoted text is never held whole: `out` is offered the runs of characters shown as they stand
/// (views into `text`) and each escape on its own. Stops at the first failure of `out` and returns
/// it.
[[nodiscard]] IoStatus quote_text(std::string_view text, TextSink& out);

}  // namespace kestrola
