// What os_error_posix.cc makes of the C library's texts, apart from the call that fetches them.
#pragma once

#include <cstddef>
#include <string>

namespace kestrola {

/// The longest description, in bytes: the C library's texts are fetched into a buffer of 128 bytes
/// with the terminating NUL.
inline constexpr std::size_t kDescriptionLimit = 127;

/// The description of `code` made of the C library's `text`: its bytes up to the first NUL, but no
/// more than kDescriptionLimit of them, even where that cuts a character in two (the report's
/// quoting shows the cut character as U+FFFD); "Unknown error <code>" when `text` is null or empty.
std::string description_from_text(const char* text, int code);

}  // namespace kestrola
