#include "core/quote_text.h"

#include <cstddef>

#include "core/unicode_tables.h"

namespace kestrola {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct Decoded {
  char32_t scalar;
  std::size_t length;  // bytes consumed; at least 1
  bool well_formed;
};

// Decodes the UTF-8 sequence at the front of the non-empty `s`. An ill-formed sequence consumes
// its maximal subpart: the bytes that could still have begun a valid sequence, or one byte.
Decoded decode_front(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  // Bounds of the second byte; the ones after it are always 0x80..0xBF. The narrowed bounds
  // exclude overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    scalar = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    scalar = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {0, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) {
      return {0, i, false};
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < low || byte > high) {
      return {0, i, false};
    }
    scalar = (scalar << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {scalar, length, true};
}

// The short escapes; empty for characters that have none.
std::string_view short_escape(char32_t c) {
  switch (c) {
    case U'\0':
      return "\\0";
    case U'\t':
      return "\\t";
    case U'\n':
      return "\\n";
    case U'\r':
      return "\\r";
    case U'"':
      return "\\\"";
    case U'\\':
      return "\\\\";
    default:
      return {};
  }
}

void append_unicode_escape(char32_t c, std::string& out) {
  char digits[8];
  std::size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[c & 0xF];
    c >>= 4;
  } while (c != 0);
  out += "\\u{";
  while (count > 0) {
    out += digits[--count];
  }
  out += '}';
}

bool passes_unclassified(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

}  // namespace

void quote_text(std::string_view text, std::string& out) {
  out += '"';
  // Characters shown as themselves are copied in runs rather than one by one.
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (passes_unclassified(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const Decoded d = decode_front(text.substr(i));
    const std::string_view escape = d.well_formed ? short_escape(d.scalar) : std::string_view();
    // A combining mark is escaped even though it is printable: shown as itself it would merge
    // with the opening quote or with the character before it.
    const bool as_itself =
        d.well_formed && escape.empty() && !is_grapheme_extend(d.scalar) && is_printable(d.scalar);
    if (as_itself) {
      i += d.length;
      continue;
    }
    out.append(text, run_start, i - run_start);
    if (!d.well_formed) {
      out += kReplacementCharacter;
    } else if (!escape.empty()) {
      out += escape;
    } else {
      append_unicode_escape(d.scalar, out);
    }
    i += d.length;
    run_start = i;
  }
  out.append(text, run_start, std::string_view::npos);
  out += '"';
}

}  // namespace kestrola
