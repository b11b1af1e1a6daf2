#include "core/utf8.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrola {

namespace {

// The range of the second byte allowed after a lead byte; the later bytes are always 80..BF.
// This is the table of well-formed byte sequences from the Unicode Standard, chapter 3.
struct LeadInfo {
  unsigned char length;  // 0: not a lead byte
  unsigned char second_low;
  unsigned char second_high;
};

constexpr LeadInfo lead_info(unsigned char lead) {
  if (lead < 0x80)
    return {1, 0, 0};
  if (lead < 0xC2)
    return {0, 0, 0};
  if (lead < 0xE0)
    return {2, 0x80, 0xBF};
  if (lead == 0xE0)
    return {3, 0xA0, 0xBF};
  if (lead == 0xED)
    return {3, 0x80, 0x9F};  // no surrogates
  if (lead < 0xF0)
    return {3, 0x80, 0xBF};
  if (lead == 0xF0)
    return {4, 0x90, 0xBF};
  if (lead < 0xF4)
    return {4, 0x80, 0xBF};
  if (lead == 0xF4)
    return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  return {0, 0, 0};
}

// Number of well-formed leading bytes of a sequence starting with `bytes[0]` that are present:
// returns the full length when the whole sequence is present and well-formed, otherwise how many
// bytes form a valid prefix (the maximal subpart), at least 1 when the lead is valid, 0 when it is
// not.
std::size_t valid_prefix(const unsigned char* bytes, std::size_t size, std::size_t& full_length) {
  LeadInfo info = lead_info(bytes[0]);
  full_length = info.length;
  if (info.length <= 1)
    return info.length;
  if (size < 2 || bytes[1] < info.second_low || bytes[1] > info.second_high)
    return 1;
  std::size_t index = 2;
  while (index < info.length && index < size && is_utf8_continuation_byte(bytes[index]))
    ++index;
  return index;
}

// Number of leading bytes below 0x80.
std::size_t ascii_run_length(const unsigned char* bytes, std::size_t size) {
  std::size_t index = 0;
#if defined(__SSE2__)
  while (index + 64 <= size) {
    const auto* at = reinterpret_cast<const __m128i*>(bytes + index);
    __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                               _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
    if (_mm_movemask_epi8(any) != 0)
      break;
    index += 64;
  }
  while (index + 16 <= size) {
    int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index)));
    if (high != 0)
      return index + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
    index += 16;
  }
#else
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  while (index + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + index, 8);
    if (word & kHighBits)
      break;
    index += 8;
  }
#endif
  while (index < size && bytes[index] < 0x80)
    ++index;
  return index;
}

}  // namespace

Utf8Step decode_utf8_front(const unsigned char* bytes, std::size_t size) {
  if (bytes[0] < 0x80)
    return {bytes[0], 1, true};
  std::size_t full_length = 0;
  const std::size_t prefix = valid_prefix(bytes, size, full_length);
  if (prefix == 0 || prefix != full_length)
    return {0, prefix == 0 ? 1 : prefix, false};
  // The lead byte keeps 7 - length payload bits; each later byte adds 6.
  char32_t scalar = bytes[0] & (0x7F >> full_length);
  for (std::size_t index = 1; index < full_length; ++index)
    scalar = (scalar << 6) | (bytes[index] & 0x3F);
  return {scalar, full_length, true};
}

std::size_t utf8_character_count(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t count = 0;
  for (std::size_t index = 0; index < text.size(); ++count)
    index += decode_utf8_front(bytes + index, text.size() - index).length;
  return count;
}

std::size_t utf8_sequence_length(const unsigned char* bytes, std::size_t size) {
  std::size_t full_length = 0;
  std::size_t prefix = valid_prefix(bytes, size, full_length);
  return prefix == full_length ? full_length : 0;
}

std::size_t utf8_valid_prefix_length(const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t index = 0;
  while (index < size) {
    // Inventories are almost all ASCII: skip it a vector (or a word) at a time, so that the check
    // costs a fraction of an instruction per byte instead of a branch per byte.
    index += ascii_run_length(bytes + index, size - index);
    if (index == size)
      break;
    // Validate non-ASCII characters until the next ASCII byte.
    while (index < size && bytes[index] >= 0x80) {
      std::size_t length = utf8_sequence_length(bytes + index, size - index);
      if (length == 0)
        return index;
      index += length;
    }
  }
  return size;
}

std::string decode_utf8_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t index = 0;
  std::size_t run_start = 0;
  while (index < text.size()) {
    if (static_cast<unsigned char>(text[index]) < 0x80) {
      ++index;
      continue;
    }
    const Utf8Step step = decode_utf8_front(text.substr(index));
    if (!step.well_formed) {
      out.append(text.substr(run_start, index - run_start));
      out.append(kUtf8ReplacementCharacter);
      run_start = index + step.length;
    }
    index += step.length;
  }
  out.append(text.substr(run_start));
  return out;
}

}  // namespace kestrola
