#include <unistd.h>

#include <csignal>

#include "platform/process.h"

namespace kestrola {

void prepare_process() {
  // A write to a closed pipe must come back as EPIPE, not kill the process.
  (void)std::signal(SIGPIPE, SIG_IGN);
}

bool is_terminal(int fd) {
  return ::isatty(fd) == 1;
}

bool prepare_terminal_styles(int /*fd*/) {
  return true;
}

ProgramPathForm program_path_form() {
  return {};
}

}  // namespace kestrola
