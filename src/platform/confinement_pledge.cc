// OpenBSD: pledge. "stdio" keeps reading and writing open descriptors, memory and exit; opening a
// path, a socket, signalling another process or starting one ends the process. unveil() adds
// nothing once nothing can open a path.
#include <unistd.h>

#include "platform/confinement.h"
#include "platform/loaded_code.h"

namespace kestrola {

bool prepare_confinement(char* const* environment) {
  return find_loaded_code(read_process_facts(environment)) == LoadedCode::None;
}

// "stdio" allows writing any open descriptor: the inherited ones are closed before, and where they
// cannot be, they stay writable.
bool confine_process(int /*input_fd*/, bool /*descriptors_closed*/) {
  return pledge("stdio", nullptr) == 0;
}

}  // namespace kestrola
