#include "core/quote_text.h"

#include <cstddef>

#include "core/unicode_tables.h"
#include "core/utf8.h"

namespace kestrola {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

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
    const Utf8Step d = decode_utf8_front(text.substr(i));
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
