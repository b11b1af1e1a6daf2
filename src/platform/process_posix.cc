#include <fcntl.h>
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

void detach_standard_input(int keep_fd) {
  if (keep_fd == STDIN_FILENO)
    return;
  const int null_device = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_device == STDIN_FILENO)
    return;  // standard input was closed, and now is the null device
  if (null_device < 0 || ::dup2(null_device, STDIN_FILENO) != STDIN_FILENO)
    (void)::close(STDIN_FILENO);
  if (null_device >= 0)
    (void)::close(null_device);
}

}  // namespace kestrola
