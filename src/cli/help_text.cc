/*
 * Lays out the usage, help and version texts as StyledText built from a CommandDefinition, without
 * writing anything out. render_help embeds render_titled_usage, which embeds render_usage, so the
 * usage line has one form wherever it appears. In a section the names are measured first and
 * printed second, so name_width and render_names have to agree on the columns a name takes.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <cctype>

#include "core/utf8.h"

namespace kestrola {

namespace {

constexpr std::size_t kMinimumNameWidth = 2;
constexpr std::size_t kGapBeforeDescription = 2;
constexpr std::size_t kEntryIndent = 2;

// Options are listed by their short letter, lower case first for the same letter.
std::string option_sort_key(const ArgumentDefinition& flag) {
  // A flag without a short letter sorts by its long name as it stands, among the letter keys of
  // the others.
  if (flag.short_name == '\0')
    return std::string(flag.long_name);
  const auto letter = static_cast<unsigned char>(flag.short_name);
  std::string key(1, static_cast<char>(std::tolower(letter)));
  // The keys for -h and -V are "h0" and "v1", so -h comes first; plain byte order would put the
  // upper-case V before it.
  key += std::islower(letter) ? '0' : '1';
  return key;
}

// Must count exactly what render_names prints, or the descriptions stop lining up. For "-h,
// --help" that is 4 + 2 + 4 = 10.
std::size_t name_width(const ArgumentDefinition& argument) {
  if (argument.is_positional())
    return utf8_character_count(display_form(argument));
  // The short form and ", " take four columns.
  return utf8_character_count(argument.long_name) + 2 + (argument.short_name != '\0' ? 4 : 0);
}

void render_names(const ArgumentDefinition& argument, StyledText& text) {
  if (argument.is_positional()) {
    text.styled(kStyles.placeholder, display_form(argument));
    return;
  }
  if (argument.short_name != '\0') {
    text.styled(kStyles.literal, std::string{'-', argument.short_name});
    text.plain(", ");
  }
  text.styled(kStyles.literal, display_form(argument));
}

// A section heading and its entries, without a line feed after the last entry.
void render_section(std::string_view heading, const std::vector<const ArgumentDefinition*>& entries,
                    StyledText& text) {
  text.styled(kStyles.heading, std::string(heading) + ":");
  text.plain("\n");

  std::size_t width = kMinimumNameWidth;
  for (const ArgumentDefinition* entry : entries)
    width = std::max(width, name_width(*entry));

  // Descriptions never wrap and stand on the line of their names: the terminal's width is never
  // asked, and this command's names are short.
  bool first = true;
  for (const ArgumentDefinition* entry : entries) {
    if (!first)
      text.plain("\n");
    first = false;
    text.plain(std::string(kEntryIndent, ' '));
    render_names(*entry, text);
    // width is at least the entry's own width, so the unsigned subtraction cannot wrap. In Options
    // the widths are 10 for "-h, --help" and 13 for "-V, --version", which gives 5 and 2 spaces.
    text.plain(std::string(width + kGapBeforeDescription - name_width(*entry), ' '));
    text.plain(entry->description);
  }
}

}  // namespace

StyledText render_usage(const CommandDefinition& command, std::string_view invocation_name,
                        const std::vector<std::string>& used_flags) {
  StyledText text;
  text.styled(kStyles.literal, invocation_name).plain(" ");
  std::vector<std::string_view> shown;
  for (const std::string& flag : used_flags) {
    // A flag given twice is shown once, at its first place. The views in shown point into
    // used_flags, which outlives them.
    if (std::find(shown.begin(), shown.end(), flag) != shown.end())
      continue;
    shown.push_back(flag);
    text.styled(kStyles.literal, flag).plain(" ");
  }
  // Angle brackets mark a required value.
  for (const ArgumentDefinition& argument : command.arguments) {
    if (argument.is_positional())
      text.styled(kStyles.placeholder, display_form(argument)).plain(" ");
  }
  // Each piece above brings its own space after it, so the last one leaves a space to remove.
  text.trim_trailing_whitespace();
  return text;
}

StyledText render_titled_usage(const CommandDefinition& command, std::string_view invocation_name,
                               const std::vector<std::string>& used_flags) {
  StyledText text;
  text.styled(kStyles.usage_title, "Usage:").plain(" ");
  text.append(render_usage(command, invocation_name, used_flags));
  return text;
}

StyledText render_help(const CommandDefinition& command, std::string_view invocation_name) {
  StyledText text;
  text.plain(command.description).plain("\n\n");
  text.append(render_titled_usage(command, invocation_name, {}));
  text.plain("\n\n");

  // These pointers refer into command.arguments, which stays unchanged while the help is built.
  // Only the options are sorted; positionals keep definition order because that is the order in
  // which their values are given.
  std::vector<const ArgumentDefinition*> positionals;
  std::vector<const ArgumentDefinition*> options;
  for (const ArgumentDefinition& argument : command.arguments)
    (argument.is_positional() ? positionals : options).push_back(&argument);
  std::stable_sort(options.begin(), options.end(),
                   [](const ArgumentDefinition* a, const ArgumentDefinition* b) {
                     return option_sort_key(*a) < option_sort_key(*b);
                   });

  bool section_written = false;
  for (const auto& [heading, entries] :
       {std::pair{"Arguments", &positionals}, std::pair{"Options", &options}}) {
    if (entries->empty())
      continue;
    // The blank line goes before a section rather than after it, so a skipped section leaves no
    // gap.
    if (section_written)
      text.plain("\n\n");
    render_section(heading, *entries, text);
    section_written = true;
  }
  text.trim_trailing_whitespace().plain("\n");
  return text;
}

StyledText render_version(const CommandDefinition& command) {
  StyledText text;
  text.plain(command.name).plain(" ").plain(command.version).plain("\n");
  return text;
}

}  // namespace kestrola
