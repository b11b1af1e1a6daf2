// Systems and builds without a confinement of the process's own: macOS, whose sandbox interface
// for programs is deprecated, and builds under a sanitizer, whose run-time library opens files and
// starts threads at exit. The program runs as it would have without one.
#include "platform/confinement.h"

namespace kestrola {

bool confine_process(int /*input_fd*/) {
  return false;
}

}  // namespace kestrola
