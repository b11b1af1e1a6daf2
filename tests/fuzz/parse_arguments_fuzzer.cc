// Arbitrary argument vectors (elements separated by NUL bytes) through the parse and the
// usage-error message: the parse must keep a path byte for byte, and every message must be valid
// UTF-8 that loses all its escape characters when colour is off.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/command_definition.h"
#include "cli/parse_arguments.h"
#include "cli/strip_styles.h"
#include "cli/usage_error.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> arguments;
  while (!input.empty() && arguments.size() < 64) {
    std::size_t end = input.find('\0');
    arguments.push_back(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  static const kestrola::CommandDefinition command = kestrola::completed_command_definition();
  kestrola::ParseOutcome outcome = kestrola::parse_arguments(arguments, command);

  if (const auto* parsed = std::get_if<kestrola::Parsed>(&outcome)) {
    const std::string& file = parsed->args.file;
    if (file.empty())
      std::abort();
    bool given = false;
    for (std::string_view argument : arguments)
      given = given || argument == file;
    if (!given)
      std::abort();
  }
  if (const auto* failed = std::get_if<kestrola::Failed>(&outcome)) {
    const std::string message =
        kestrola::render_usage_error(failed->error, command, "kestrola").bytes();
    if (!kestrola::is_valid_utf8(message) || message.back() != '\n')
      std::abort();
    const std::string plain = kestrola::strip_styles(message);
    if (plain.find('\x1b') != std::string::npos)
      std::abort();
    if (plain.rfind("error: ", 0) != 0)
      std::abort();
  }
  // The parse is pure: the same vector gives the same outcome.
  if (!(kestrola::parse_arguments(arguments, command) == outcome))
    std::abort();
  return 0;
}
