// OpenBSD: pledge. "stdio" keeps reading and writing open descriptors, memory and exit; opening a
// path, a socket, signalling another process or starting one ends the process. unveil() adds
// nothing once nothing can open a path.
#include <unistd.h>

#include "platform/confinement.h"

namespace kestrola {

bool confine_process(int /*input_fd*/) {
  return pledge("stdio", nullptr) == 0;
}

}  // namespace kestrola
