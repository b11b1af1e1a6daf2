// The Adler-32 checksum of a zlib stream's decoded text, vectorised where the processor allows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrola {

/// The Adler-32 (RFC 1950) of `size` more bytes after a checksum of `adler`; 1 is the checksum of
/// nothing. Gives the same values as zlib's adler32().
std::uint32_t adler32_update(std::uint32_t adler, const unsigned char* data, std::size_t size);

}  // namespace kestrola
