// Arbitrary bytes through quote_text: the result must be valid UTF-8, hold no control character,
// and unescape back to exactly the bytes' lossy decoding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/quote_text.h"
#include "core/utf8.h"
#include "support/string_text_sink.h"

namespace {

// Reverses the quoting; aborts on anything the quoting never produces.
std::string unquote(std::string_view quoted) {
  // The size check comes first because a lone quote is both front and back and would otherwise
  // pass as a complete pair.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
    std::abort();
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c == '"')
      std::abort();  // an unescaped quote inside
    if (c != '\\') {
      text += c;
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text escapes nothing
    // and aborts.
    if (++i == quoted.size())
      std::abort();
    switch (quoted[i]) {
      case '0':
        text += '\0';
        break;
      case 't':
        text += '\t';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case '"':
        text += '"';
        break;
      case '\\':
        text += '\\';
        break;
      case 'u': {
        std::size_t close = quoted.find('}', i);
        if (quoted[i + 1] != '{' || close == std::string_view::npos)
          std::abort();
        std::string hex(quoted.substr(i + 2, close - i - 2));
        if (hex.empty() || hex.size() > 6 || hex[0] == '0' ||
            hex.find_first_not_of("0123456789abcdef") != std::string::npos) {
          std::abort();
        }
        unsigned long cp = std::strtoul(hex.c_str(), nullptr, 16);
        if (cp < 0x80) {
          text += static_cast<char>(cp);
        } else if (cp < 0x800) {
          text += static_cast<char>(0xC0 | (cp >> 6));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          text += static_cast<char>(0xE0 | (cp >> 12));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          text += static_cast<char>(0xF0 | (cp >> 18));
          text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        }
        // Leaves i on the closing brace; the loop's own increment then moves past it.
        i = close;
        break;
      }
      default:
        std::abort();
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = kestrola::decode_utf8_lossy(bytes);
  if (!kestrola::is_valid_utf8(text))
    std::abort();
  const std::string quoted = kestrola::testing::quoted_text(bytes);
  if (!kestrola::is_valid_utf8(quoted))
    std::abort();
  // Unsigned, since as signed chars the bytes of multi-byte characters would be negative and count
  // as below 0x20.
  for (unsigned char c : quoted) {
    if (c < 0x20 || c == 0x7F)
      std::abort();  // controls are always escaped
  }
  // Compared with the lossy decoding, not the input, because ill-formed bytes cannot be recovered
  // from the quoted form.
  if (unquote(quoted) != text)
    std::abort();
  return 0;
}
