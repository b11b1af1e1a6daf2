#include "cli/invocation_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrola {
namespace {

struct NameCase {
  std::optional<std::string> first_argument;
  std::string expected;
};

TEST(InvocationName, IsTheLastOrdinaryComponent) {
  const CommandDefinition command = completed_command_definition();
  const NameCase cases[] = {
      {"/usr/local/bin/kestrola", "kestrola"},     // an absolute path
      {"bin/kestrola/", "kestrola"},               // a trailing slash is skipped
      {"./kestrola", "kestrola"},                  // a leading "." component
      {"vad2ava", "vad2ava"},                      // a link with another name
      {"/opt//tools///vad2ava", "vad2ava"},        // repeated slashes
      {"tools/vad2ava/.", "vad2ava"},              // a trailing "." is skipped
      {"tools/./vad2ava/./", "vad2ava"},           // inner "." components too
      {"/", "kestrola"},                           // the root has no name
      {"//", "kestrola"},                          // nor does a doubled root
      {".", "kestrola"},                           // the current directory has none
      {"./.", "kestrola"},                         // still only the current directory
      {"..", "kestrola"},                          // the parent directory has none
      {"a/..", "kestrola"},                        // a path ending in ".."
      {"", "kestrola"},                            // an empty first element
      {"bin/k\xFF", "kestrola"},                   // a last component that is not UTF-8
      {"b\xFFn/vad2ava", "vad2ava"},               // only the last component must be UTF-8
      {"bin/k\xC3\xA9strola", "k\xC3\xA9strola"},  // a UTF-8 name is shown as it is
      {".hidden", ".hidden"},                      // a name that merely starts with "."
      {"...", "..."},                              // three dots are an ordinary name
      {std::nullopt, "kestrola"},                  // an empty argument vector
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(invocation_name(c.first_argument, command), c.expected)
        << (c.first_argument ? *c.first_argument : "(none)");
  }
}

TEST(InvocationName, WindowsPathsSplitOnBothSeparatorsAndLoseDriveAndSuffix) {
  const CommandDefinition command = completed_command_definition();
  const ProgramPathForm windows{
      .separators = "\\/", .executable_suffix = ".exe", .has_drives = true};
  const NameCase cases[] = {
      {"C:\\Program Files\\kestrola\\kestrola.exe", "kestrola"},  // as Windows starts it
      {"C:/Tools/vad2ava.exe", "vad2ava"},                        // as git for Windows may
      {"tools\\bin/mixed\\vad2ava.exe", "vad2ava"},               // both separators in one path
      {"KESTROLA.EXE", "KESTROLA"},                               // the suffix in any case
      {"kestrola.Exe", "kestrola"},                               // or mixed case
      {"kestrola", "kestrola"},                                   // no suffix at all
      {"kestrola.exe.bak", "kestrola.exe.bak"},                   // only a final suffix goes
      {"kestrola.exe\\", "kestrola"},                             // a trailing separator
      {"k\xC3\xA9strola.exe", "k\xC3\xA9strola"},                 // a UTF-8 name
      {".exe", "kestrola"},                                       // nothing but the suffix
      {"..exe", "kestrola"},                                      // "." once it is gone
      {"\\\\server\\share\\", "share"},                           // a share's last component
      {"C:kestrola.exe", "kestrola"},                  // a drive and a name in its current folder
      {"c:vad2ava", "vad2ava"},                        // a drive in lower case
      {"C:.\\vad2ava.exe", "vad2ava"},                 // a "." after the drive leads the path
      {"C:\\", "kestrola"},                            // a drive's root has no name
      {"C:", "kestrola"},                              // nor has a drive alone
      {"C:.", "kestrola"},                             // nor its current folder
      {"\\\\?\\C:\\Tools\\kestrola.exe", "kestrola"},  // a path in the long form
      {"1:kestrola.exe", "1:kestrola"},                // only a letter names a drive
      {"tools\\C:kestrola", "C:kestrola"},             // and only at the start of the path
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(invocation_name(c.first_argument, command, windows), c.expected) << *c.first_argument;
  }
  // A POSIX path keeps its backslashes, its suffix and its colons: all are ordinary characters of
  // a name.
  EXPECT_EQ(invocation_name("bin/a\\b.exe", command), "a\\b.exe");
  EXPECT_EQ(invocation_name("C:kestrola", command), "C:kestrola");
}

}  // namespace
}  // namespace kestrola
