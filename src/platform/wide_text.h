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

}  // namespace kestrola
