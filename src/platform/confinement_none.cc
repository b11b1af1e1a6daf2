// Systems and builds without a confinement of the process's own, as confinement.cmake picks them:
// macOS, whose sandbox interface for programs is deprecated; Windows, where denying files and the
// network takes a token or a container chosen when the process is created, a second process per
// conversion; any other system but Linux, FreeBSD and OpenBSD; builds under a sanitizer
// (KESTROLA_SANITIZE), whose run-time library opens files and starts threads at exit; and builds
// with -DKESTROLA_CONFINEMENT=OFF. The program runs as it would have without one.
#include "platform/confinement.h"

namespace kestrola {

bool prepare_confinement(char* const* /*environment*/) {
  return false;
}

bool confine_process(int /*input_fd*/, bool /*descriptors_closed*/) {
  return false;
}

}  // namespace kestrola
