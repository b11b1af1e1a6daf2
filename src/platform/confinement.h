// What the process may still do once its input is open.
#pragma once

namespace kestrola {

/// Whether the process is to be confined, and the system will take the confinement: asked before
/// anything about the process changes, so that a process that stays unconfined keeps all it had
/// (its inherited descriptors, its privileges).
///
/// `environment` is the process's environment as it started (main's third argument).
/// False where the process holds code the program did not ask for (`find_loaded_code`,
/// loaded_code.h: a preloaded library, valgrind, an instrumented build ...), which runs exactly as
/// it would unconfined; where this system or build offers no confinement; or where the system
/// would refuse it (an old kernel, a container's policy, an emulator). True when the rest may go
/// ahead: close the inherited descriptors (`close_inherited_descriptors`, process.h), then
/// `confine_process`. On Linux a true answer has set no_new_privs, which the kernel wants before a
/// filter.
bool prepare_confinement(char* const* environment);

/// Confines the process, every thread of it, for the rest of its life. From the return on it may
/// read `input_fd`, write standard output and standard error, manage its own memory and exit; any
/// other call that would reach outside the process fails with EPERM (or ends it, where a failure
/// would answer a call other than the one made). Call it once `prepare_confinement` said yes, with
/// the input open and not yet read: the inventory is untrusted, and so is whatever its bytes might
/// make the parsers do. `descriptors_closed` says whether `close_inherited_descriptors` left
/// nothing open but the standard three and the input; where it did not, the confinement checks
/// each descriptor written.
///
/// True when the confinement is in force. False when the system refused it after all (on Linux: a
/// thread with a filter of its own): the process goes on unconfined, and nothing the program
/// prints, nor its exit status, depends on the answer.
bool confine_process(int input_fd, bool descriptors_closed);

}  // namespace kestrola
