// The statuses the process ends with, the whole list.
#pragma once

namespace kestrola {

enum class ExitStatus : int {
  Success = 0,     // the conversion (a closed pipe included), or help or version printed
  Failure = 1,     // the run failed, and standard error says why
  UsageError = 2,  // the command line was wrong, and standard error says how
};

}  // namespace kestrola
