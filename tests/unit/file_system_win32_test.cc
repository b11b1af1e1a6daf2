// Windows file opening: the failure reported is the one the open met.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"

namespace kestrola {
namespace {

TEST(OpenForReading, ReportsTheCodeOfTheFailedOpen) {
  // A missing file and a missing folder give different system codes but the same NotFound kind, so
  // the code is compared too. Both paths are relative: neither name may exist in the working
  // directory.
  const struct {
    std::string path;
    DWORD code;
  } cases[] = {
      {"kestrola-no-such-file.inv", ERROR_FILE_NOT_FOUND},
      {"kestrola-no-such-folder\\objects.inv", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    const auto opened = open_for_reading(c.path);
    // Stops here if the open succeeded, since there would be no error to inspect.
    ASSERT_FALSE(opened.ok()) << c.path;
    EXPECT_EQ(opened.error().form(), IoFailure::Form::Os) << c.path;
    EXPECT_EQ(opened.error().os_code(), static_cast<int>(c.code)) << c.path;
    EXPECT_EQ(opened.error().kind(), IoFailureKind::NotFound) << c.path;
  }
}

}  // namespace
}  // namespace kestrola
