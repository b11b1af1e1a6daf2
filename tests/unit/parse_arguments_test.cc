#include "cli/parse_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrola {
namespace {

const char* const kReplacement = "\xEF\xBF\xBD";  // U+FFFD

ParseOutcome parsed(std::string file) {
  return Parsed{CliArgs{std::move(file)}};
}

ParseOutcome unexpected(std::string text, ArgumentOrigin origin, std::string typed_name = {}) {
  UsageError error;
  error.kind = UsageErrorKind::UnexpectedArgument;
  error.offending = std::move(text);
  error.origin = origin;
  error.typed_name = std::move(typed_name);
  return Failed{error};
}

ParseOutcome unknown_long(std::string typed_name) {
  return unexpected("--" + typed_name, ArgumentOrigin::LongFlag, typed_name);
}

ParseOutcome unknown_short(std::string text) {
  return unexpected(std::move(text), ArgumentOrigin::ShortFlag);
}

ParseOutcome surplus(std::string text) {
  return unexpected(std::move(text), ArgumentOrigin::SurplusValue);
}

ParseOutcome value_for(std::string value, std::string flag) {
  UsageError error;
  error.kind = UsageErrorKind::UnexpectedValue;
  error.offending = std::move(value);
  error.arguments = {flag};
  error.usage_flags = {flag};
  return Failed{error};
}

ParseOutcome missing_file() {
  UsageError error;
  error.kind = UsageErrorKind::MissingRequired;
  error.arguments = {"<FILE>"};
  return Failed{error};
}

ParseOutcome empty_file() {
  UsageError error;
  error.kind = UsageErrorKind::EmptyValue;
  error.arguments = {"<FILE>"};
  return Failed{error};
}

const char* kind_name(UsageErrorKind kind) {
  switch (kind) {
    case UsageErrorKind::UnexpectedArgument:
      return "UnexpectedArgument";
    case UsageErrorKind::UnexpectedValue:
      return "UnexpectedValue";
    case UsageErrorKind::MissingRequired:
      return "MissingRequired";
    case UsageErrorKind::EmptyValue:
      return "EmptyValue";
  }
  return "?";
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items)
    out += (out.empty() ? "" : ",") + item;
  return out;
}

std::string describe(const ParseOutcome& outcome) {
  if (const auto* p = std::get_if<Parsed>(&outcome))
    return "Parsed{" + p->args.file + "}";
  if (const auto* h = std::get_if<HelpRequested>(&outcome))
    return h->form == FlagForm::Short ? "HelpRequested{short}" : "HelpRequested{long}";
  if (const auto* v = std::get_if<VersionRequested>(&outcome))
    return v->form == FlagForm::Short ? "VersionRequested{short}" : "VersionRequested{long}";
  const UsageError& e = std::get<Failed>(outcome).error;
  return std::string(kind_name(e.kind)) + "{offending=" + e.offending +
         " origin=" + std::to_string(static_cast<int>(e.origin)) + " typed=" + e.typed_name +
         " arguments=" + join(e.arguments) + " usage_flags=" + join(e.usage_flags) + "}";
}

struct ParseCase {
  std::vector<std::string> arguments;
  ParseOutcome expected;
};

void expect_outcomes(const std::vector<ParseCase>& cases) {
  const CommandDefinition command = completed_command_definition();
  for (const ParseCase& c : cases) {
    std::vector<std::string_view> views(c.arguments.begin(), c.arguments.end());
    const ParseOutcome actual = parse_arguments(views, command);
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += "\"" + argument + "\" ";
    EXPECT_TRUE(actual == c.expected)
        << "arguments: " << shown << "\n  got      " << describe(actual) << "\n  expected "
        << describe(c.expected);
  }
}

TEST(ParseArguments, OutcomesAtAGlance) {
  expect_outcomes({
      // Nothing given: the required FILE is missing.
      {{}, missing_file()},
      // The one positional.
      {{"objects.inv"}, parsed("objects.inv")},
      // A second positional has no position left.
      {{"a", "b"}, surplus("b")},
      // Help in both spellings, after a value, and before an error it then never reaches.
      {{"--help"}, HelpRequested{FlagForm::Long}},
      {{"-h"}, HelpRequested{FlagForm::Short}},
      {{"a", "--help"}, HelpRequested{FlagForm::Long}},
      {{"--help", "--bogus"}, HelpRequested{FlagForm::Long}},
      // Version in both spellings; the rest of a short cluster is never examined.
      {{"-V"}, VersionRequested{FlagForm::Short}},
      {{"--version"}, VersionRequested{FlagForm::Long}},
      {{"-V=3"}, VersionRequested{FlagForm::Short}},
      {{"-Vh"}, VersionRequested{FlagForm::Short}},
      // The first flag of a cluster decides.
      {{"-hV"}, HelpRequested{FlagForm::Short}},
      // An error before the help flag wins over it.
      {{"--bogus", "--help"}, unknown_long("bogus")},
      // A near miss is still an unknown flag; the suggestion belongs to the message.
      {{"--hepl"}, unknown_long("hepl")},
      // Unknown short flags; digits are not special.
      {{"-x"}, unknown_short("-x")},
      {{"-1"}, unknown_short("-1")},
      // Values attached to flags that take none, the empty one included.
      {{"--version=1"}, value_for("1", "--version")},
      {{"--help="}, value_for("", "--help")},
      // An empty FILE is refused when converted.
      {{""}, empty_file()},
      // The pending value is converted before the help action, and its failure wins.
      {{"", "--help"}, empty_file()},
      // Help first: the empty value after it is never converted.
      {{"--help", ""}, HelpRequested{FlagForm::Long}},
      // The surplus value ends the walk; the empty value's own failure is ignored.
      {{"", "b"}, surplus("b")},
      // "--" alone is not a value.
      {{"--"}, missing_file()},
      // After "--" everything is a value, flags included.
      {{"--", "--help"}, parsed("--help")},
      {{"--", "-x", "y"}, surplus("y")},
      // A lone dash is a path, not standard input.
      {{"-"}, parsed("-")},
  });
}

TEST(ParseArguments, EdgeCases) {
  expect_outcomes({
      // A path that is not UTF-8 is kept byte for byte.
      {{"\xFF"}, parsed("\xFF")},
      {{"dir/\xC0\x80name"}, parsed("dir/\xC0\x80name")},
      // Only the first error counts.
      {{"--bogus", "-x", "a", "b"}, unknown_long("bogus")},
      // No abbreviations, no case folding.
      {{"--hel"}, unknown_long("hel")},
      {{"--HELP"}, unknown_long("HELP")},
      {{"-H"}, unknown_short("-H")},
      {{"-v"}, unknown_short("-v")},
      // A dash after FILE is a surplus value.
      {{"a", "-"}, surplus("-")},
      // A short cluster is read by characters, not bytes.
      {{"-\xC3\xA9"}, unknown_short("-\xC3\xA9")},
      {{"-\xE2\x82\xAC"
        "h"},
       unknown_short("-\xE2\x82\xAC")},
      // Trailing mode makes the empty string a value, refused at the end.
      {{"--", ""}, empty_file()},
      // The attached value is not part of the unknown flag's text.
      {{"--hepl=3"}, unknown_long("hepl")},
      // An empty name: the offending text is the two dashes.
      {{"--=x"}, unknown_long("")},
      {{"--="}, unknown_long("")},
      // A long name that is not UTF-8 matches nothing and is shown lossily.
      {{"--\xFF"},
       unexpected(std::string("--") + kReplacement, ArgumentOrigin::LongFlag, kReplacement)},
      // Only the name is compared: "--help" with an "=" in the value still names --help.
      {{"--help=a=b"}, value_for("a=b", "--help")},
      // An attached value that is not UTF-8 is shown lossily.
      {{"--version=\xFF"}, value_for(kReplacement, "--version")},
      // Bytes that are not UTF-8 in a cluster: the rest of it, lossily, from the first bad byte.
      {{"-\xFF"}, unknown_short(std::string("-") + kReplacement)},
      {{"-\xFFh\xFE"}, unknown_short(std::string("-") + kReplacement + "h" + kReplacement)},
      // A truncated three-byte sequence is one maximal subpart.
      {{"-\xE2\x82"}, unknown_short(std::string("-") + kReplacement)},
      // The character before the bad bytes is met first.
      {{"-a\xFF"}, unknown_short("-a")},
      // The help flag after an unknown one in the cluster is never reached.
      {{"-xh"}, unknown_short("-x")},
      {{"-abc"}, unknown_short("-a")},
      // Help and version in clusters with anything after them.
      {{"-hx"}, HelpRequested{FlagForm::Short}},
      {{"-h=1"}, HelpRequested{FlagForm::Short}},
      // The first request wins.
      {{"--help", "--version"}, HelpRequested{FlagForm::Long}},
      {{"--version", "--help"}, VersionRequested{FlagForm::Long}},
      // An error after a request is never reached; an error before a request wins.
      {{"-V", "--bogus"}, VersionRequested{FlagForm::Short}},
      {{"a", "b", "--help"}, surplus("b")},
      // A surplus value that is not UTF-8 is shown lossily.
      {{"a", "\xFF"}, surplus(kReplacement)},
      // A second "--" is an ordinary value.
      {{"--", "--"}, parsed("--")},
      {{"--", "a", "--"}, surplus("--")},
      // In trailing mode a flag-like surplus is still a surplus value.
      {{"--", "", "--help"}, surplus("--help")},
      // The empty value's failure is ignored when an error of the element at hand ends the walk.
      {{"", "--version=1"}, value_for("1", "--version")},
      {{"", "-x"}, unknown_short("-x")},
      {{"", "--bogus"}, unknown_long("bogus")},
      // ...but wins over the version request as it does over help.
      {{"", "-V"}, empty_file()},
      // A value after "--" is converted like any other.
      {{"--", "-"}, parsed("-")},
  });
}

TEST(ParseArguments, FlagsComeFromTheDefinition) {
  // Without the completion there are no built-in flags to match.
  const CommandDefinition bare = make_command_definition();
  const std::vector<std::string_view> help = {"--help"};
  EXPECT_TRUE(parse_arguments(help, bare) == unknown_long("help"));
  const std::vector<std::string_view> short_help = {"-h"};
  EXPECT_TRUE(parse_arguments(short_help, bare) == unknown_short("-h"));
}

}  // namespace
}  // namespace kestrola
