"""`python -m kestrola ARGS...`: runs the kestrola program installed with this package with the
same arguments, standard streams and exit status, for an environment whose scripts folder is not
on the PATH.

On POSIX systems the Python process becomes the program (exec): no Python is left between the
program and its caller, and the status is the program's own. Windows has no exec that keeps the
process, so there the program runs as a child and its exit status is passed on (and on POSIX, where
a caller asks for a child, a program killed by a signal ends this process by the same signal).
"""

import errno
import os
import signal
import sys

from kestrola import find_kestrola_bin

# A shell's statuses for a command it cannot find or cannot run: kestrola's own are 0, 1 and 2.
NOT_FOUND_STATUS = 127
NOT_RUN_STATUS = 126
# Python ignores these signals for itself; a program started from a shell gets them at their
# default, and so does kestrola here.
_SIGNALS_PYTHON_IGNORES = ("SIGPIPE", "SIGXFSZ")


def main(args, replace_process=os.name != "nt"):
    try:
        program = find_kestrola_bin()
    except FileNotFoundError as error:
        sys.stderr.write("python -m kestrola: {}\n".format(error))
        return NOT_FOUND_STATUS
    if replace_process:
        for name in _SIGNALS_PYTHON_IGNORES:
            if hasattr(signal, name):
                signal.signal(getattr(signal, name), signal.SIG_DFL)
        try:
            os.execv(program, [program] + args)
        except OSError as error:
            return _cannot_run(program, error)
    return _run_child(program, args)


def _cannot_run(program, error):
    sys.stderr.write("python -m kestrola: cannot run {}: {}\n".format(program, error))
    # As a shell has it: a file that names a loader or interpreter that is not there is not found.
    return NOT_FOUND_STATUS if error.errno == errno.ENOENT else NOT_RUN_STATUS


def _run_child(program, args):
    import subprocess

    # Ctrl+C reaches the program as well: it decides how the run ends, and its status is passed on.
    # Python outlives it with a handler that does nothing rather than by ignoring it: on POSIX a
    # child inherits an ignored signal, but not a handler, and gets SIGINT as Python's caller left
    # it (ignored only where the caller ignores it, as a background job).
    if signal.getsignal(signal.SIGINT) is not signal.SIG_IGN:
        signal.signal(signal.SIGINT, _outlive_interrupt)
    try:
        status = subprocess.call([program] + args)
    except OSError as error:
        return _cannot_run(program, error)
    if status < 0 and os.name != "nt":
        return _end_by_signal(-status)
    # A Windows status is 32 bits without a sign (0xC0000005 for an access violation); Python's
    # exit takes a C int, which keeps the same 32 bits.
    return status - (1 << 32) if status >= 1 << 31 else status


def _outlive_interrupt(signal_number, frame):
    pass


def _end_by_signal(signal_number):
    """Ends this process by the signal that ended the program, at its default action, so that the
    caller sees the same end (a shell's 128 + N, Python's -N). Python leaves no core of its own:
    the program has left its own where the system keeps them, and a second would replace it."""
    import resource

    core_limit = resource.getrlimit(resource.RLIMIT_CORE)
    resource.setrlimit(resource.RLIMIT_CORE, (0, core_limit[1]))
    try:
        signal.signal(signal_number, signal.SIG_DFL)
    except (OSError, ValueError):
        pass  # SIGKILL, which cannot be set, is at its default anyway
    os.kill(os.getpid(), signal_number)
    return 128 + signal_number  # reached only if the signal is blocked here: a shell's status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
