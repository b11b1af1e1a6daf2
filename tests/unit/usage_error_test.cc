#include "cli/usage_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parse_arguments.h"
#include "cli/write_styled.h"

namespace kestrola {
namespace {

// The message the parse of `arguments` leads to, as stored (styled).
StyledText message_for(const std::vector<std::string>& arguments,
                       std::string_view name = "kestrola") {
  const CommandDefinition command = completed_command_definition();
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const ParseOutcome outcome = parse_arguments(views, command);
  if (!std::holds_alternative<Failed>(outcome)) {
    ADD_FAILURE() << "no usage error";
    return StyledText();
  }
  return render_usage_error(std::get<Failed>(outcome).error, command, name);
}

struct MessageCase {
  std::vector<std::string> arguments;
  std::string message;  // colour off
};

void expect_plain_messages(const std::vector<MessageCase>& cases) {
  for (const MessageCase& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += "\"" + argument + "\" ";
    EXPECT_EQ(text_for_stream(message_for(c.arguments), false), c.message) << shown;
  }
}

TEST(RenderUsageError, CompleteMessages) {
  expect_plain_messages({
      // MissingRequired: plural heading, one indented entry, usage, closing.
      {{},
       "error: the following required arguments were not provided:\n  <FILE>\n\nUsage: kestrola "
       "<FILE>\n\nFor more information, try '--help'.\n"},
      // A surplus value: no tip.
      {{"a", "b"},
       "error: unexpected argument 'b' found\n\nUsage: kestrola <FILE>\n\nFor more information, "
       "try '--help'.\n"},
      // An unknown long flag like nothing: the value tip.
      {{"--foo"},
       "error: unexpected argument '--foo' found\n\n  tip: to pass '--foo' as a value, use '-- "
       "--foo'\n\nUsage: kestrola <FILE>\n\nFor more information, try '--help'.\n"},
      // An unknown short flag: the value tip, never a suggestion.
      {{"-x"},
       "error: unexpected argument '-x' found\n\n  tip: to pass '-x' as a value, use '-- "
       "-x'\n\nUsage: kestrola <FILE>\n\nFor more information, try '--help'.\n"},
      // A near miss: the suggestion, and the suggested flag in the usage line.
      {{"--hepl"},
       "error: unexpected argument '--hepl' found\n\n  tip: a similar argument exists: "
       "'--help'\n\nUsage: kestrola --help <FILE>\n\nFor more information, try '--help'.\n"},
      // A value on a flag: the flag in the usage line.
      {{"--version=1"},
       "error: unexpected value '1' for '--version' found; no more were expected\n\nUsage: "
       "kestrola --version <FILE>\n\nFor more information, try '--help'.\n"},
      // An empty FILE: no usage block.
      {{""},
       "error: a value is required for '<FILE>' but none was supplied\n\nFor more information, "
       "try '--help'.\n"},
  });
}

TEST(RenderUsageError, EdgeCases) {
  const std::string closing = "\n\nFor more information, try '--help'.\n";
  expect_plain_messages({
      // The attached value of an unknown flag is shown nowhere.
      {{"--hepl=3"},
       "error: unexpected argument '--hepl' found\n\n  tip: a similar argument exists: "
       "'--help'\n\nUsage: kestrola --help <FILE>" +
           closing},
      // Short names typed as long ones.
      {{"--h"},
       "error: unexpected argument '--h' found\n\n  tip: a similar argument exists: "
       "'--help'\n\nUsage: kestrola --help <FILE>" +
           closing},
      {{"--v"},
       "error: unexpected argument '--v' found\n\n  tip: a similar argument exists: "
       "'--version'\n\nUsage: kestrola --version <FILE>" +
           closing},
      // Nothing similar enough: the value tip instead.
      {{"--V"},
       "error: unexpected argument '--V' found\n\n  tip: to pass '--V' as a value, use '-- "
       "--V'\n\nUsage: kestrola <FILE>" +
           closing},
      {{"--HELP"},
       "error: unexpected argument '--HELP' found\n\n  tip: to pass '--HELP' as a value, use '-- "
       "--HELP'\n\nUsage: kestrola <FILE>" +
           closing},
      // An empty name.
      {{"--=x"},
       "error: unexpected argument '--' found\n\n  tip: to pass '--' as a value, use '-- "
       "--'\n\nUsage: kestrola <FILE>" +
           closing},
      // Only the first character of a cluster is named.
      {{"-abc"},
       "error: unexpected argument '-a' found\n\n  tip: to pass '-a' as a value, use '-- "
       "-a'\n\nUsage: kestrola <FILE>" +
           closing},
      // Values on the help flag, the empty one included.
      {{"--help=x"},
       "error: unexpected value 'x' for '--help' found; no more were expected\n\nUsage: "
       "kestrola --help <FILE>" +
           closing},
      {{"--help="},
       "error: unexpected value '' for '--help' found; no more were expected\n\nUsage: "
       "kestrola --help <FILE>" +
           closing},
      // An undecodable long name is shown as U+FFFD and scores nothing.
      {{"--\xFF"},
       "error: unexpected argument '--\xEF\xBF\xBD' found\n\n  tip: to pass '--\xEF\xBF\xBD' as "
       "a value, use '-- --\xEF\xBF\xBD'\n\nUsage: kestrola <FILE>" +
           closing},
  });
}

TEST(RenderUsageError, UsageLineFollowsTheInvocationName) {
  EXPECT_EQ(text_for_stream(message_for({"a", "b"}, "vad2ava"), false),
            "error: unexpected argument 'b' found\n\nUsage: vad2ava <FILE>\n\nFor more "
            "information, try '--help'.\n");
}

TEST(RenderUsageError, StyledBytes) {
  EXPECT_EQ(message_for({"--foo"}).bytes(),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--foo\x1b[0m' "
            "found\n\n  \x1b[32mtip:\x1b[0m to pass '\x1b[33m--foo\x1b[0m' as a value, use "
            "'\x1b[32m-- --foo\x1b[0m'\n\n\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrola\x1b[0m "
            "<FILE>\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n");
  EXPECT_EQ(message_for({"--hepl"}).bytes(),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--hepl\x1b[0m' "
            "found\n\n  \x1b[32mtip:\x1b[0m a similar argument exists: "
            "'\x1b[32m--help\x1b[0m'\n\n\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrola\x1b[0m "
            "\x1b[1m--help\x1b[0m <FILE>\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n");
  EXPECT_EQ(message_for({}).bytes(),
            "\x1b[1m\x1b[31merror:\x1b[0m the following required arguments were not "
            "provided:\n  \x1b[32m<FILE>\x1b[0m\n\n\x1b[1m\x1b[4mUsage:\x1b[0m "
            "\x1b[1mkestrola\x1b[0m <FILE>\n\nFor more information, try "
            "'\x1b[1m--help\x1b[0m'.\n");
  EXPECT_EQ(message_for({"--version=1"}).bytes(),
            "\x1b[1m\x1b[31merror:\x1b[0m unexpected value '\x1b[33m1\x1b[0m' for "
            "'\x1b[1m--version\x1b[0m' found; no more were expected\n\n\x1b[1m\x1b[4mUsage:\x1b[0m "
            "\x1b[1mkestrola\x1b[0m \x1b[1m--version\x1b[0m <FILE>\n\nFor more information, try "
            "'\x1b[1m--help\x1b[0m'.\n");
  EXPECT_EQ(message_for({""}).bytes(),
            "\x1b[1m\x1b[31merror:\x1b[0m a value is required for '\x1b[33m<FILE>\x1b[0m' but "
            "none was supplied\n\nFor more information, try '\x1b[1m--help\x1b[0m'.\n");
}

TEST(RenderUsageError, ControlCharactersOfTheUserGoOnlyWithColourOff) {
  // The user's own text passes through unchanged into the message; only the colour-off form
  // removes its controls.
  const StyledText message = message_for({"a", "x\x1b[31my\x07z"});
  EXPECT_NE(message.bytes().find("\x1b[33mx\x1b[31my\x07z\x1b[0m"), std::string::npos);
  EXPECT_EQ(text_for_stream(message, false),
            "error: unexpected argument 'xyz' found\n\nUsage: kestrola <FILE>\n\nFor more "
            "information, try '--help'.\n");
}

struct SuggestionCase {
  const char* typed;
  std::optional<std::string> expected;
};

TEST(SuggestLongFlag, ProposesTheClosestFlagAboveTheThreshold) {
  const CommandDefinition command = completed_command_definition();
  const SuggestionCase cases[] = {
      {"hepl", "--help"},              // swapped letters
      {"hel", "--help"},               // truncated
      {"h", "--help"},                 // 0.75
      {"Help", "--help"},              // one case difference
      {"HELP", std::nullopt},          // nothing in common
      {"e", "--help"},                 // 0.75 beats 0.7143
      {"v", "--version"},              // 0.7143, just above the threshold
      {"verison", "--version"},        // transposed
      {"verbose", "--version"},        // 0.7429
      {"V", std::nullopt},             // case-sensitive
      {"foo", std::nullopt},           // unrelated
      {"hp", std::nullopt},            // 0.5833: "p" lies outside the match window
      {"", std::nullopt},              // the empty name of "--=x"
      {"\xEF\xBF\xBD", std::nullopt},  // an undecodable name
  };
  for (const SuggestionCase& c : cases)
    EXPECT_EQ(suggest_long_flag(c.typed, command), c.expected) << c.typed;
}

TEST(SuggestLongFlag, EqualBestScoresGoToTheLaterFlag) {
  CommandDefinition command = make_command_definition();
  command.arguments.push_back(
      {.id = "first", .action = ArgumentAction::RequestHelp, .long_name = "abcd"});
  command.arguments.push_back(
      {.id = "second", .action = ArgumentAction::RequestHelp, .long_name = "abce"});
  // Both score 0.9167 against "abc".
  EXPECT_EQ(suggest_long_flag("abc", command), "--abce");
  // A strictly better earlier flag still wins.
  EXPECT_EQ(suggest_long_flag("abcd", command), "--abcd");
}

}  // namespace
}  // namespace kestrola
