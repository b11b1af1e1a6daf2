// Systems and builds without a confinement of the process's own: macOS, whose sandbox interface
// for programs is deprecated, and builds under a sanitizer, whose run-time library opens files and
// starts threads at exit. The program runs as it would have without one.
#include "platform/confinement.h"

namespace kestrola {

bool prepare_confinement() {
  return false;
}

bool confine_process(int /*input_fd*/, bool /*descriptors_closed*/) {
  return false;
}

}  // namespace kestrola
