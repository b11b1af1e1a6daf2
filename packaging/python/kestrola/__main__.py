"""`python -m kestrola ARGS...`: runs the kestrola program installed with this package with the
same arguments, standard streams and exit status, for an environment whose scripts folder is not
on the PATH.

On POSIX systems the Python process becomes the program (exec): no Python is left between the
program and its caller, and the status is the program's own. Windows has no exec that keeps the
process, so there the program runs as a child and its exit status is passed on.
"""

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
            sys.stderr.write("python -m kestrola: cannot run {}: {}\n".format(program, error))
            return NOT_RUN_STATUS
    return _run_child(program, args)


def _run_child(program, args):
    import subprocess

    # Ctrl+C reaches the program as well: it decides how the run ends, and its status is passed on.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    status = subprocess.call([program] + args)
    # A Windows status is 32 bits without a sign (0xC0000005 for an access violation); Python's
    # exit takes a C int, which keeps the same 32 bits.
    return status - (1 << 32) if status >= 1 << 31 else status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
