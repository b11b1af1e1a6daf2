"""What the end-to-end scripts share: how they are told which binary to run."""

import os
import sys
import unittest


def run_tests_with_binary(module_globals, env_var="KESTROLA_BINARY"):
    """Takes `--binary PATH` (or $KESTROLA_BINARY) off the command line, stores the absolute path
    as the module's BINARY, and runs its tests with the remaining arguments."""
    args = sys.argv[1:]
    binary = os.environ.get(env_var, "")
    if "--binary" in args:
        i = args.index("--binary")
        if i + 1 == len(args):
            sys.exit("--binary needs a path")
        binary = args[i + 1]
        del args[i:i + 2]
    if not binary:
        sys.exit("usage: %s --binary PATH [unittest options]" % os.path.basename(sys.argv[0]))
    module_globals["BINARY"] = os.path.abspath(binary)
    unittest.main(argv=[sys.argv[0]] + args)
