/*
 * Checks the decision about which outside code, if any, shares the process, using tables of
 * invented facts instead of the real process. Rows pass through dynamic or static_program, which
 * settle whether a loader exists, and expect_kinds compares the resulting kinds by name. Separate
 * tests cover the link-map rule that compares a program's needs with the first library listed, and
 * the rows that the security notes must hold for the listed kinds.
 */
#include "platform/loaded_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrola {
namespace {

struct LoadedCodeCase {
  const char* comment;
  // Rows set these with designated initializers, which C++ requires in the declaration order of
  // ProcessFacts, so reordering its fields breaks the tables.
  ProcessFacts facts;
  LoadedCode expected;
};

// Shared by the preload and audit rows, so where both are set the expected kind follows from
// precedence and not from differing values.
constexpr const char* kLibrary = "/usr/lib/x86_64-linux-gnu/libjemalloc.so.2";

// Sets has_loader last, on its own copy, so a row lists only the facts it is about and cannot
// override the choice.
ProcessFacts dynamic(ProcessFacts facts) {
  facts.has_loader = true;
  return facts;
}

ProcessFacts static_program(ProcessFacts facts) {
  facts.has_loader = false;
  return facts;
}

// Comparing names makes a failure readable, but two kinds sharing a name would pass as equal;
// EveryKindHasItsOwnName rules that out.
void expect_kinds(const std::vector<LoadedCodeCase>& cases) {
  for (const LoadedCodeCase& c : cases) {
    EXPECT_EQ(loaded_code_name(find_loaded_code(c.facts)), loaded_code_name(c.expected))
        << c.comment;
  }
}

// Debugging and its output file each give None here because that kind needs both;
// PairsNameTheFirstKind has the row that sets them together.
TEST(FindLoadedCode, EachVariableAloneInADynamicProgram) {
  expect_kinds({
      {"nothing at all: the program's own code", dynamic({}), LoadedCode::None},
      {"a preloaded library", dynamic({.preload = kLibrary}), LoadedCode::Preload},
      {"an audit library", dynamic({.audit = kLibrary}), LoadedCode::Audit},
      {"the loader's profiler", dynamic({.profile = "libc.so.6"}), LoadedCode::LoaderProfile},
      {"the loader's debugging alone goes to standard error", dynamic({.debug = "libs"}),
       LoadedCode::None},
      {"a debugging file without debugging is never opened", dynamic({.debug_output = "/tmp/d"}),
       LoadedCode::None},
      {"the loader as the command", dynamic({.loader_run_as_command = true}),
       LoadedCode::LoaderCommand},
      {"a library loaded ahead of the program's", dynamic({.library_ahead = true}),
       LoadedCode::LibraryAhead},
      {"valgrind", dynamic({.under_valgrind = true}), LoadedCode::Valgrind},
      {"coverage or profiling built in", dynamic({.instrumented_build = true}),
       LoadedCode::InstrumentedBuild},
  });
}

// Spaces and colons both separate names, so " : :" holds no name and gives None, while ": x.so :"
// still holds one and gives Preload.
TEST(FindLoadedCode, EmptyAndSeparatorOnlyValuesLoadNothing) {
  expect_kinds({
      {"LD_PRELOAD empty", dynamic({.preload = ""}), LoadedCode::None},
      {"LD_PRELOAD of separators only", dynamic({.preload = " : :"}), LoadedCode::None},
      {"one name among separators", dynamic({.preload = ": x.so :"}), LoadedCode::Preload},
      {"LD_AUDIT empty", dynamic({.audit = ""}), LoadedCode::None},
      {"LD_AUDIT of separators only", dynamic({.audit = "::"}), LoadedCode::None},
      {"LD_PROFILE empty", dynamic({.profile = ""}), LoadedCode::None},
      {"LD_DEBUG empty, with a file", dynamic({.debug = "", .debug_output = "/tmp/d"}),
       LoadedCode::None},
      {"LD_DEBUG_OUTPUT empty", dynamic({.debug = "all", .debug_output = ""}), LoadedCode::None},
  });
}

// A preload wins over an audit library but yields to valgrind, the loader command, an instrumented
// build and a library ahead. Pairs without a row here, such as valgrind with a library ahead, have
// no order fixed by this test.
TEST(FindLoadedCode, PairsNameTheFirstKind) {
  expect_kinds({
      {"debugging sent to a file", dynamic({.debug = "libs", .debug_output = "/tmp/d"}),
       LoadedCode::LoaderDebugFile},
      {"valgrind preloads its own libraries",
       dynamic({.preload = "/usr/libexec/valgrind/vgpreload_core-amd64-linux.so",
                .under_valgrind = true}),
       LoadedCode::Valgrind},
      {"a preload and an audit library", dynamic({.preload = kLibrary, .audit = kLibrary}),
       LoadedCode::Preload},
      {"a preloaded library that is in the link map",
       dynamic({.library_ahead = true, .preload = kLibrary}), LoadedCode::LibraryAhead},
      {"the loader as the command with a preload",
       dynamic({.loader_run_as_command = true, .preload = kLibrary}), LoadedCode::LoaderCommand},
      {"an instrumented build under a preload",
       dynamic({.preload = kLibrary, .instrumented_build = true}), LoadedCode::InstrumentedBuild},
      {"the profiler and its debugging file",
       dynamic({.profile = "x", .debug = "all", .debug_output = "/tmp/d"}),
       LoadedCode::LoaderProfile},
  });
}

TEST(FindLoadedCode, AStaticProgramIgnoresTheLoadersVariables) {
  expect_kinds({
      {"a preload is not honoured", static_program({.preload = kLibrary}), LoadedCode::None},
      {"nor an audit library", static_program({.audit = kLibrary}), LoadedCode::None},
      {"nor the loader's profiler", static_program({.profile = "libc.so.6"}), LoadedCode::None},
      {"nor its debugging file", static_program({.debug = "all", .debug_output = "/tmp/d"}),
       LoadedCode::None},
      {"nor a library (there is no loader to list one)", static_program({.library_ahead = true}),
       LoadedCode::None},
      {"valgrind runs static programs too", static_program({.under_valgrind = true}),
       LoadedCode::Valgrind},
      {"an instrumented static build",
       static_program({.preload = kLibrary, .instrumented_build = true}),
       LoadedCode::InstrumentedBuild},
  });
}

// Starting from None's name means the list of kinds must leave None out, and a kind listed twice
// fails as well.
TEST(FindLoadedCode, EveryKindHasItsOwnName) {
  std::vector<std::string_view> names{loaded_code_name(LoadedCode::None)};
  for (LoadedCode kind : kLoadedCodeKinds) {
    for (std::string_view name : names)
      EXPECT_NE(loaded_code_name(kind), name);
    names.push_back(loaded_code_name(kind));
  }
}

struct LinkMapCase {
  const char* comment;
  std::vector<std::string_view> program_needs;
  std::string_view first_library;
  bool expected;
};

// Only the first need is compared: with needs libz.so.1 then libc.so.6, a first library of
// libc.so.6 counts as ahead although the program needs it too. With no needs, a listed library is
// ahead.
TEST(LibraryAheadOfThePrograms, LinkMapTable) {
  const std::vector<LinkMapCase> cases = {
      {"the program's first need comes first", {"libz.so.1", "libc.so.6"}, "libz.so.1", false},
      {"a preloaded allocator comes before it",
       {"libz.so.1", "libc.so.6"},
       "libjemalloc.so.2",
       true},
      {"heaptrack's library, gone from LD_PRELOAD", {"libc.so.6"}, "libheaptrack_preload.so", true},
      {"a preload of the first need is the same code",
       {"libz.so.1", "libc.so.6"},
       "libz.so.1",
       false},
      {"a preload of a later need is still ahead", {"libz.so.1", "libc.so.6"}, "libc.so.6", true},
      {"a program that needs nothing, with a library listed", {}, "libz.so.1", true},
  };
  for (const LinkMapCase& c : cases)
    EXPECT_EQ(library_ahead_of_the_programs(c.program_needs, c.first_library), c.expected)
        << c.comment;
}

#if defined(KESTROLA_SOURCE_DIR)
// The security notes list each kind with what running it unconfined gives up: one table row that
// starts with the kind's name in backticks.
TEST(FindLoadedCode, TheSecurityNotesListEveryKind) {
  std::ifstream notes(KESTROLA_SOURCE_DIR "/docs/security.md");
  // Stops here, since an unopened file would read as empty text and report every row as missing.
  ASSERT_TRUE(notes) << "docs/security.md";
  std::stringstream text;
  text << notes.rdbuf();
  for (LoadedCode kind : kLoadedCodeKinds) {
    // The leading newline ties the match to the start of a line, and the closing backtick keeps a
    // longer name from matching. The spacing must be exact; substr(1) drops the newline from the
    // message.
    const std::string row = "\n| `" + std::string(loaded_code_name(kind)) + "` |";
    EXPECT_NE(text.str().find(row), std::string::npos) << "no row for " << row.substr(1);
  }
}
#endif

}  // namespace
}  // namespace kestrola
