#include "cli/invocation_name.h"

#include <algorithm>
#include <cctype>

#include "core/utf8.h"

namespace kestrola {

namespace {

bool is_ordinary_name(std::string_view component) {
  return !component.empty() && component != "." && component != "..";
}

// Windows matches file names without regard to case, so "KESTROLA.EXE" names the same program.
bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  if (suffix.empty() || text.size() < suffix.size())
    return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  return std::equal(end.begin(), end.end(), suffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// "C:" before a path names the drive it is on; "C:kestrola.exe" is kestrola.exe in that drive's
// current folder. Only an ASCII letter and a colon at the very start are a drive.
std::string_view without_drive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':')
    return path;
  const char letter = static_cast<char>(path[0] | 0x20);
  if (letter >= 'a' && letter <= 'z')
    path.remove_prefix(2);
  return path;
}

}  // namespace

std::string invocation_name(std::optional<std::string_view> first_argument,
                            const CommandDefinition& command, const ProgramPathForm& form) {
  const std::string_view fallback = command.name;
  if (!first_argument)
    return std::string(fallback);
  const std::string_view path = form.has_drives ? without_drive(*first_argument) : *first_argument;

  // The last component that counts: empty components (from repeated or trailing separators) and
  // "." components are skipped, except a "." that begins a relative path.
  std::string_view last;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(form.separators, start);
    if (end == std::string_view::npos)
      end = path.size();
    const std::string_view component = path.substr(start, end - start);
    const bool leading = start == 0;
    if (!component.empty() && (component != "." || leading))
      last = component;
    start = end + 1;
  }
  if (!is_ordinary_name(last) || !is_valid_utf8(last))
    return std::string(fallback);
  if (ends_with_ignoring_ascii_case(last, form.executable_suffix)) {
    last.remove_suffix(form.executable_suffix.size());
    if (!is_ordinary_name(last))
      return std::string(fallback);
  }
  return std::string(last);
}

}  // namespace kestrola
