#include "platform/wide_text.h"

#include <algorithm>

namespace kestrola {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

void append_utf16(char32_t code_point, std::u16string& out) {
  if (code_point < 0x10000) {
    out += static_cast<char16_t>(code_point);
    return;
  }
  code_point -= 0x10000;
  out += static_cast<char16_t>(0xD800 | (code_point >> 10));
  out += static_cast<char16_t>(0xDC00 | (code_point & 0x3FF));
}

// The code point of the sequence at `bytes[at]` and its length, or a length of 0 when none starts
// there. Surrogates are accepted (they are how lone UTF-16 surrogates travel); overlong forms and
// values past U+10FFFF are not. This is not core's strict decoder, which refuses surrogates: the
// bytes here are either a name from the UTF-16 command line, surrogates and all, or text for the
// console, which the program has made well-formed before it is written (converted lines are
// checked, paths and messages decoded lossily), so how ill-formed bytes are replaced never shows.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

Decoded decode_at(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length;
  char32_t code_point;
  char32_t minimum;
  if (lead < 0x80) {
    return {lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07, minimum = 0x10000;
  } else {
    return {0, 0};
  }
  if (bytes.size() - at < length)
    return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if ((next & 0xC0) != 0x80)
      return {0, 0};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF)
    return {0, 0};
  return {code_point, length};
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 3);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    if (is_high_surrogate(unit) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
      append_utf8(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
      ++i;
    } else {
      append_utf8(unit, out);
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Decoded decoded = decode_at(bytes, at);
    if (decoded.length == 0) {
      out += kReplacement;
      ++at;
      continue;
    }
    append_utf16(decoded.code_point, out);
    at += decoded.length;
  }
  return out;
}

std::size_t utf8_prefix_length_at_character_end(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit)
    return bytes.size();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t length = std::max<std::size_t>(decode_at(bytes, at).length, 1);
    if (at + length > limit && at > 0)
      break;
    at += length;
  }
  return at;
}

}  // namespace kestrola
