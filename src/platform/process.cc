// The parts of process.h that the C library serves alike on every platform.
#include <cstdlib>

#include "platform/process.h"

namespace kestrola {

void exit_process(int status) {
  std::exit(status);
}

std::optional<std::string_view> environment_variable(const char* name) {
  // The variables asked for are plain ASCII flags whose values are only compared with ASCII texts,
  // so Windows' ANSI copy of the environment serves as well as its wide one.
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string_view(value);
}

}  // namespace kestrola
