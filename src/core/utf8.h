// Strict UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrola {

/// Length of the longest prefix of `data` made of whole well-formed sequences: `size` when all of
/// `data` is well-formed, otherwise the offset where the first ill-formed or cut-off sequence
/// starts. NUL is an ordinary character.
std::size_t utf8_valid_prefix_length(const char* data, std::size_t size);

/// True when all of `bytes` is well-formed UTF-8.
inline bool is_valid_utf8(const char* bytes, std::size_t size) {
  return utf8_valid_prefix_length(bytes, size) == size;
}
inline bool is_valid_utf8(std::string_view bytes) {
  return is_valid_utf8(bytes.data(), bytes.size());
}

/// U+FFFD REPLACEMENT CHARACTER in UTF-8: what every maximal ill-formed subpart becomes in text
/// shown to the user.
inline constexpr std::string_view kUtf8ReplacementCharacter = "\xEF\xBF\xBD";

/// Decodes `text` as UTF-8, replacing each maximal ill-formed subpart with one U+FFFD: the longest
/// prefix that could still begin a well-formed sequence, or a single byte where none can begin.
std::string decode_utf8_lossy(std::string_view text);

/// One step of decoding: a well-formed sequence and its scalar value, or one maximal ill-formed
/// subpart (which stands for one U+FFFD).
struct Utf8Step {
  char32_t scalar;     // 0 when ill-formed
  std::size_t length;  // bytes consumed; at least 1
  bool well_formed;
};

/// Decodes the sequence at the front of `bytes`; `size` must be at least 1. Every walk over UTF-8
/// text above the platform that needs its characters goes through here, so that all of them agree
/// on where a character ends and what an ill-formed one is. (platform/wide_text.cc has its own,
/// which also takes the three-byte forms of surrogates: Windows names carry lone ones.)
Utf8Step decode_utf8_front(const unsigned char* bytes, std::size_t size);
inline Utf8Step decode_utf8_front(std::string_view text) {
  return decode_utf8_front(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

/// The number of characters in `text`, each maximal ill-formed subpart counting as one (as the
/// U+FFFD that replaces it).
std::size_t utf8_character_count(std::string_view text);

/// True for the bytes that go on a sequence (10xxxxxx), which no sequence starts with.
constexpr bool is_utf8_continuation_byte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

/// Length of the well-formed sequence starting at `bytes[0]`, or 0 when none starts there.
/// `size` must be at least 1.
std::size_t utf8_sequence_length(const unsigned char* bytes, std::size_t size);

}  // namespace kestrola
