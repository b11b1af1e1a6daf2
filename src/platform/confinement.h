// What the process may still do once its input is open.
#pragma once

namespace kestrola {

/// Confines the process, every thread of it, for the rest of its life. From the return on it may
/// read `input_fd`, write standard output and standard error, manage its own memory and exit; any
/// other call that would reach outside the process fails (or ends it, where failing would not be
/// safe or the system offers nothing else). Call it with the input open and not yet read: the
/// inventory is untrusted, and so is whatever its bytes might make the parsers do.
///
/// Returns true when the confinement is in force, false when this system or this build offers
/// none, or the system refused it (an old kernel, a container's policy, an emulator, a thread that
/// cannot be confined with the others, a run under a sanitizer or valgrind). Refusal is not a
/// failure: the process goes on as it was, and nothing the program prints, nor its exit status,
/// depends on the answer.
bool confine_process(int input_fd);

}  // namespace kestrola
