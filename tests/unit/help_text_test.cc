#include "cli/help_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cli/version.h"
#include "cli/write_styled.h"

namespace kestrola {
namespace {

// The help text as the program prints it, plain and styled: the golden files that the end-to-end
// tests compare the binary's output with too (tests/e2e/cli_test.py).
std::string golden_file(const char* name) {
  const std::string path = std::string(KESTROLA_TEST_DATA_DIR) + "/" + name;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    ADD_FAILURE() << "cannot open " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(RenderHelp, ColourOffIsThePlainText) {
  const std::string plain =
      text_for_stream(render_help(completed_command_definition(), "kestrola"), false);
  EXPECT_EQ(plain, golden_file("help.txt"));
}

TEST(RenderHelp, ColourOnCarriesTheStyles) {
  const StyledText help = render_help(completed_command_definition(), "kestrola");
  const std::string styled = golden_file("help_styled.txt");
  EXPECT_EQ(help.bytes(), styled);
  EXPECT_EQ(text_for_stream(help, true), styled);
}

TEST(RenderHelp, UsageLineFollowsTheInvocationName) {
  const std::string plain =
      text_for_stream(render_help(completed_command_definition(), "vad2ava"), false);
  std::string expected = golden_file("help.txt");
  expected.replace(expected.find("kestrola <FILE>"), 8, "vad2ava");
  EXPECT_EQ(plain, expected);
}

TEST(RenderHelp, ColumnsFollowTheWidestNameOfEachSection) {
  CommandDefinition command = completed_command_definition();
  command.arguments.push_back({.id = "verbose",
                               .action = ArgumentAction::RequestHelp,
                               .description = "Say more",
                               .short_name = 'v',
                               .long_name = "verbose-output"});
  // "--verbose-output" plus four is the widest: 20, so descriptions start at column 24. The
  // Arguments section keeps its own column. Lower-case "v" sorts before upper-case "V".
  const std::string plain = text_for_stream(render_help(command, "kestrola"), false);
  const std::string golden = golden_file("help.txt");
  const std::size_t options = golden.find("Options:\n");
  ASSERT_NE(options, std::string::npos);
  EXPECT_EQ(plain.substr(0, options), golden.substr(0, options));
  EXPECT_EQ(plain.substr(options),
            "Options:\n"
            "  -h, --help            Print help\n"
            "  -v, --verbose-output  Say more\n"
            "  -V, --version         Print version\n");
}

struct UsageCase {
  std::vector<std::string> used_flags;
  std::string plain;
  std::string styled;
};

TEST(RenderUsage, NamesTheUsedFlagsBeforeThePositional) {
  const CommandDefinition command = completed_command_definition();
  const UsageCase cases[] = {
      // The help text's line: no flags, no trailing space.
      {{}, "kestrola <FILE>", "\x1b[1mkestrola\x1b[0m <FILE>"},
      // A usage error's line with the flag it concerns.
      {{"--help"}, "kestrola --help <FILE>", "\x1b[1mkestrola\x1b[0m \x1b[1m--help\x1b[0m <FILE>"},
      // Several flags keep the list's order; a repeated one is shown once.
      {{"--version", "--help", "--version"},
       "kestrola --version --help <FILE>",
       "\x1b[1mkestrola\x1b[0m \x1b[1m--version\x1b[0m \x1b[1m--help\x1b[0m <FILE>"},
  };
  for (const UsageCase& c : cases) {
    const StyledText usage = render_usage(command, "kestrola", c.used_flags);
    EXPECT_EQ(usage.bytes(), c.styled);
    EXPECT_EQ(text_for_stream(usage, false), c.plain);
  }
  EXPECT_EQ(render_titled_usage(command, "kestrola", {"--help"}).bytes(),
            "\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrola\x1b[0m \x1b[1m--help\x1b[0m <FILE>");
}

TEST(RenderVersion, IsTheCommandNameAndVersion) {
  const StyledText version = render_version(completed_command_definition());
  EXPECT_EQ(version.bytes(), "kestrola " + std::string(kVersion) + "\n");
}

TEST(StyleSet, EachRoleRendersItsSequences) {
  struct RoleCase {
    const char* role;
    const Style& style;
    const char* rendered;  // the span "x" in this style
  };
  const RoleCase cases[] = {
      {"heading", kStyles.heading, "\x1b[1m\x1b[4mx\x1b[0m"},
      {"usage_title", kStyles.usage_title, "\x1b[1m\x1b[4mx\x1b[0m"},
      {"literal", kStyles.literal, "\x1b[1mx\x1b[0m"},
      {"placeholder", kStyles.placeholder, "x"},  // no attributes: no sequence at all
      {"error", kStyles.error, "\x1b[1m\x1b[31mx\x1b[0m"},
      {"valid", kStyles.valid, "\x1b[32mx\x1b[0m"},
      {"invalid", kStyles.invalid, "\x1b[33mx\x1b[0m"},
  };
  for (const RoleCase& c : cases) {
    EXPECT_EQ(StyledText().styled(c.style, "x").bytes(), c.rendered) << c.role;
  }
}

TEST(StyledText, TrimsOnlyTrailingWhiteSpace) {
  StyledText text;
  text.plain(" a ").styled(kStyles.literal, "b").plain(" \t\n ");
  EXPECT_EQ(text.trim_trailing_whitespace().bytes(), " a \x1b[1mb\x1b[0m");
  EXPECT_EQ(StyledText().plain("   ").trim_trailing_whitespace().bytes(), "");
}

}  // namespace
}  // namespace kestrola
