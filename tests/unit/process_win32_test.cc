// Windows process set-up.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/process.h"

namespace kestrola {
namespace {

TEST(PrepareProcess, AddsToTheErrorModeItInherited) {
  // Whoever started the process may have asked for no fault dialog box: that stays, beside the
  // two the program adds.
  const UINT inherited = GetErrorMode();
  SetErrorMode(SEM_NOGPFAULTERRORBOX);
  prepare_process();
  const UINT mode = GetErrorMode();
  SetErrorMode(inherited);
  EXPECT_EQ(mode, SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace
}  // namespace kestrola
