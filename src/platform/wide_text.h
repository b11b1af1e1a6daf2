// Between the UTF-16 of Windows' wide-character interfaces and the bytes the program works in.
// Plain code with no system calls, built on every platform so that its tests run everywhere.
#pragma once

#include <string>
#include <string_view>

namespace kestrola {

/// UTF-16 code units as UTF-8 bytes. A surrogate without its partner, which Windows allows in file
/// names and arguments, becomes the three-byte form of its own value: not UTF-8 (texts show it as
/// U+FFFD), but utf8_to_utf16 turns it back into the same unit, so such a name still opens.
std::string utf16_to_utf8(std::u16string_view units);

/// UTF-8 bytes as UTF-16 code units; the three-byte form of a surrogate becomes that unit. Every
/// byte that begins no such sequence becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view bytes);

/// The length of the longest prefix of `bytes`, at most `limit` bytes long, that ends where a
/// character ends as utf8_to_utf16 reads them (a byte it replaces is a character of its own), so
/// that converting the prefix and the rest apart gives the same units as converting the whole. The
/// first character is taken whole even when it is longer than `limit`: 0 only for no bytes.
std::size_t utf8_prefix_length_at_character_end(std::string_view bytes, std::size_t limit);

}  // namespace kestrola
