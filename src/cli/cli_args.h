// The parsed command line.
#pragma once

#include <string>

namespace kestrola {

struct CliArgs {
  /// The input path exactly as passed: raw bytes, not necessarily UTF-8, never empty.
  std::string file;
};

}  // namespace kestrola
