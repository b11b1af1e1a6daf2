#include "core/quote_text.h"

#include <cstddef>

#include "core/unicode_tables.h"
#include "core/utf8.h"

namespace kestrola {
namespace {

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

// "\u{" and "}" around at most 6 hexadecimal digits (U+10FFFF).
constexpr std::size_t kLongestUnicodeEscape = 10;

// The Unicode escape of `c`, written into the end of `buffer`.
std::string_view unicode_escape(char32_t c, char (&buffer)[kLongestUnicodeEscape]) {
  std::size_t start = kLongestUnicodeEscape;
  buffer[--start] = '}';
  do {
    buffer[--start] = "0123456789abcdef"[c & 0xF];
    c >>= 4;
  } while (c != 0);
  buffer[--start] = '{';
  buffer[--start] = 'u';
  buffer[--start] = '\\';
  return {buffer + start, kLongestUnicodeEscape - start};
}

bool passes_unclassified(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\';
}

}  // namespace

IoStatus quote_text(std::string_view text, TextSink& out) {
  if (IoStatus status = out.append("\""); !status.ok())
    return status;
  // Characters shown as themselves are offered in runs rather than one by one.
  std::size_t run_start = 0;
  std::size_t i = 0;
  char escape_buffer[kLongestUnicodeEscape];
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
    const std::string_view shown = !d.well_formed    ? kUtf8ReplacementCharacter
                                   : !escape.empty() ? escape
                                                     : unicode_escape(d.scalar, escape_buffer);
    if (IoStatus status = append_each(out, {text.substr(run_start, i - run_start), shown});
        !status.ok()) {
      return status;
    }
    i += d.length;
    run_start = i;
  }
  return append_each(out, {text.substr(run_start), "\""});
}

}  // namespace kestrola
