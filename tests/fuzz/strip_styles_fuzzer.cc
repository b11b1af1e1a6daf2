// Arbitrary text through strip_styles: nothing a terminal would act on may survive, stripping twice
// changes nothing more, and valid UTF-8 stays valid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/strip_styles.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string plain = kestrola::strip_styles(text);
  for (unsigned char c : plain) {
    const bool kept_control = c == '\t' || c == '\n' || c == '\f' || c == '\r';
    if ((c < 0x20 && !kept_control) || c == 0x7F)
      std::abort();
  }
  if (plain.size() > text.size())
    std::abort();
  if (kestrola::strip_styles(plain) != plain)
    std::abort();
  if (kestrola::is_valid_utf8(text) && !kestrola::is_valid_utf8(plain))
    std::abort();
  return 0;
}
