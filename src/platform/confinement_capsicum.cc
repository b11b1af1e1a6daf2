// FreeBSD: capability mode. Once entered, no call may name anything by a global name (no paths, no
// process ids, no new sockets); the descriptors the process uses are limited further to reading
// the input and writing the two output streams.
#include <sys/capsicum.h>

#include <cerrno>

#include "platform/confinement.h"
#include "platform/loaded_code.h"
#include "platform/standard_descriptors.h"

namespace kestrola {

bool prepare_confinement(char* const* environment) {
  return find_loaded_code(read_process_facts(environment)) == LoadedCode::None;
}

// Rights are limited on the three descriptors the program uses; the inherited ones are closed
// before, and where they cannot be, they keep their rights.
bool confine_process(int input_fd, bool /*descriptors_closed*/) {
  // The input may have been given descriptor 1 or 2 when those were closed at start: one
  // descriptor then gets both rights, as it needs both.
  for (int fd : {input_fd, kStandardOutputFd, kStandardErrorFd}) {
    cap_rights_t rights;
    cap_rights_init(&rights);
    if (fd == input_fd)
      cap_rights_set(&rights, CAP_READ);
    if (fd == kStandardOutputFd || fd == kStandardErrorFd)
      cap_rights_set(&rights, CAP_WRITE);
    // EBADF: a standard stream that is not open; there is nothing to limit.
    if (cap_rights_limit(fd, &rights) != 0 && errno != EBADF)
      return false;
  }
  // ENOSYS: a kernel built without capability mode. The limits above stay; they take nothing away
  // that the program uses.
  return cap_enter() == 0;
}

}  // namespace kestrola
