/*
 * Checks decide_colour, which turns a set of environment values and a terminal flag into a yes or
 * no. Both tests pass a table of rows to one helper, which makes the decision for each row and
 * compares it. Taken together, the rows fix this order: a non-empty NO_COLOR refuses, a non-empty
 * CLICOLOR_FORCE forces, CLICOLOR=0 refuses, and anything but a terminal refuses. On a terminal,
 * CLICOLOR or CI being set then allows colour, and last a TERM other than "dumb".
 */
#include "cli/colour.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kestrola {
namespace {

constexpr bool kTerminal = true;
constexpr bool kPipe = false;  // a pipe or a file: anything that is not a terminal
constexpr bool kOn = true;
constexpr bool kOff = false;

// A field left out of the environment's initializer is unset, which is not the same as empty:
// without TERM a terminal gets no colour, with an empty TERM it does.
struct ColourCase {
  const char* comment;
  ColourEnvironment environment;
  bool is_terminal;
  bool expected;
};

void expect_decisions(const std::vector<ColourCase>& cases) {
  for (const ColourCase& c : cases) {
    // The rows share this one line, so the streamed comment tells which failed; EXPECT lets the
    // rest still run.
    EXPECT_EQ(decide_colour(c.environment, c.is_terminal), c.expected) << c.comment;
  }
}

TEST(DecideColour, EnvironmentTable) {
  expect_decisions({
      {"nothing set: TERM missing", {}, kTerminal, kOff},
      {"a real terminal", {.term = "xterm-256color"}, kTerminal, kOn},
      {"a dumb terminal", {.term = "dumb"}, kTerminal, kOff},
      {"TERM set but empty is not dumb", {.term = ""}, kTerminal, kOn},
      {"not a terminal", {.term = "xterm-256color"}, kPipe, kOff},
      {"NO_COLOR refuses", {.no_color = "1", .term = "xterm-256color"}, kTerminal, kOff},
      {"an empty NO_COLOR is ignored", {.no_color = "", .term = "xterm-256color"}, kTerminal, kOn},
      {"CLICOLOR_FORCE on a pipe", {.clicolor_force = "1"}, kPipe, kOn},
      {"any non-empty CLICOLOR_FORCE forces", {.clicolor_force = "0"}, kPipe, kOn},
      {"NO_COLOR beats CLICOLOR_FORCE", {.no_color = "1", .clicolor_force = "1"}, kTerminal, kOff},
      {"CLICOLOR=0 refuses", {.clicolor = "0", .term = "xterm-256color"}, kTerminal, kOff},
      {"CLICOLOR_FORCE beats CLICOLOR=0", {.clicolor_force = "1", .clicolor = "0"}, kPipe, kOn},
      {"CLICOLOR on a dumb terminal", {.clicolor = "1", .term = "dumb"}, kTerminal, kOn},
      {"an empty CLICOLOR counts as set", {.clicolor = ""}, kTerminal, kOn},
      {"an empty CI counts as set", {.ci = ""}, kTerminal, kOn},
      {"CI on a pipe", {.ci = "true"}, kPipe, kOff},
  });
}

TEST(DecideColour, RuleOrder) {
  // Rows with two variables set them against each other: CLICOLOR=0 with TERM=xterm on a terminal
  // gives off, though TERM alone would give on.
  expect_decisions({
      {"an empty CLICOLOR_FORCE does not force", {.clicolor_force = ""}, kPipe, kOff},
      {"an empty CLICOLOR_FORCE leaves the terminal rules",
       {.clicolor_force = "", .term = "xterm"},
       kTerminal,
       kOn},
      {"NO_COLOR=0 still refuses", {.no_color = "0", .term = "xterm"}, kTerminal, kOff},
      {"NO_COLOR=false still refuses", {.no_color = "false", .clicolor_force = "1"}, kPipe, kOff},
      {"CLICOLOR_FORCE=false still forces", {.clicolor_force = "false"}, kPipe, kOn},
      {"CLICOLOR=0 comes before CI", {.clicolor = "0", .ci = "true"}, kTerminal, kOff},
      {"CLICOLOR=0 comes before TERM", {.clicolor = "0", .term = "xterm"}, kTerminal, kOff},
      {"only exactly 0 refuses", {.clicolor = "00"}, kTerminal, kOn},
      {"CLICOLOR=1 needs a terminal", {.clicolor = "1"}, kPipe, kOff},
      {"CI needs a terminal", {.ci = ""}, kPipe, kOff},
      {"CI on a dumb terminal", {.term = "dumb", .ci = "true"}, kTerminal, kOn},
      {"dumb is compared case-sensitively", {.term = "DUMB"}, kTerminal, kOn},
      {"a dumb terminal with nothing else", {.term = "dumb"}, kTerminal, kOff},
      {"nothing set, not a terminal", {}, kPipe, kOff},
  });
}

}  // namespace
}  // namespace kestrola
