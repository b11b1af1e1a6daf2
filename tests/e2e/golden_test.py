#!/usr/bin/env python3
"""End-to-end tests of the kestrola binary against golden files.

Usage:
  python3 tests/e2e/golden_test.py --binary PATH/TO/kestrola [unittest options]
  KESTROLA_BINARY=PATH/TO/kestrola python3 tests/e2e/golden_test.py

Every fixture in tests/data/cases/ (made by tools/make_fixtures.py) is run and
its exit status, standard output and standard error are compared byte for
byte with the files beside it. Every Sphinx-built inventory in
tests/data/sphinx/ is run and compared with a decoding done here.
"""

import difflib
import os
import subprocess
import sys
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data")
CASES_DIR = os.path.join(DATA, "cases")
SPHINX_DIR = os.path.join(DATA, "sphinx")

# Styling of help and usage texts depends on these; the conversion must not.
COLOUR_VARIABLES = ("NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI")

# Only a guard against a hung binary, far above any real run time.
HANG_GUARD_SECONDS = 120

BINARY = None


def take_binary_option(argv):
    """Removes --binary PATH (or --binary=PATH) from argv; returns PATH."""
    rest = [argv[0]]
    binary = None
    i = 1
    while i < len(argv):
        arg = argv[i]
        if arg == "--binary":
            if i + 1 == len(argv):
                sys.exit("--binary needs a path")
            binary = argv[i + 1]
            i += 2
            continue
        if arg.startswith("--binary="):
            binary = arg[len("--binary="):]
        else:
            rest.append(arg)
        i += 1
    return binary, rest


def run_binary(path, merge_stderr=False):
    env = {k: v for k, v in os.environ.items() if k not in COLOUR_VARIABLES}
    return subprocess.run(
        [BINARY, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT if merge_stderr else subprocess.PIPE,
        env=env, timeout=HANG_GUARD_SECONDS, check=False)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def describe_difference(expected, actual, limit=40):
    """A readable account of where two byte strings part."""
    at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
              min(len(expected), len(actual)))
    lines = ["expected %d bytes, got %d; first difference at byte %d"
             % (len(expected), len(actual), at),
             "  expected there: %r" % expected[max(0, at - 20):at + 40],
             "  got there:      %r" % actual[max(0, at - 20):at + 40]]

    def shown(data):
        # repr per line keeps CR, NUL and bad UTF-8 visible; long lines are
        # cut to the region that matters.
        return [repr(line if len(line) <= 200 else line[:200] + b"...")
                for line in data.split(b"\n")]

    diff = list(difflib.unified_diff(shown(expected), shown(actual),
                                     "expected", "actual", lineterm="", n=1))
    if len(diff) > limit:
        diff = diff[:limit] + ["... (%d more diff lines)" % (len(diff) - limit)]
    return "\n".join(lines + diff)


def fixture_names():
    return sorted(entry[:-len(".status")] for entry in os.listdir(CASES_DIR)
                  if entry.endswith(".status"))


class Expected:
    """The golden files of one fixture."""

    def __init__(self, name):
        base = os.path.join(CASES_DIR, name)
        self.input = base + ".inv"
        self.status = int(read(base + ".status").decode("ascii").strip())
        self.stderr = read(base + ".stderr")
        if os.path.exists(base + ".stdout"):
            self.stdout, self.stdout_prefix = read(base + ".stdout"), None
        else:
            self.stdout, self.stdout_prefix = None, read(base + ".stdout-prefix")


class GoldenCases(unittest.TestCase):
    """One test per fixture; methods are added below."""

    def check_fixture(self, name):
        want = Expected(name)
        got = run_binary(want.input)
        problems = []
        if got.returncode != want.status:
            problems.append("exit status: expected %d, got %d"
                            % (want.status, got.returncode))
        if got.stderr != want.stderr:
            problems.append("stderr:\n" + describe_difference(want.stderr, got.stderr))
        if want.stdout is not None:
            if got.stdout != want.stdout:
                problems.append("stdout:\n" + describe_difference(want.stdout, got.stdout))
        elif not got.stdout.startswith(want.stdout_prefix):
            problems.append(
                "stdout does not start with the expected prefix:\n"
                + describe_difference(want.stdout_prefix,
                                      got.stdout[:len(want.stdout_prefix)]))
        if problems:
            self.fail("%s:\n%s" % (name, "\n".join(problems)))

    def test_report_comes_between_flushed_and_buffered_output(self):
        # Output is line-buffered: every line with its newline has gone out
        # before the report, while text after the last newline (a header line
        # cut off by the end of the file) is only written at exit, after it.
        checked = 0
        for name in fixture_names():
            want = Expected(name)
            if not want.stderr or want.stdout is None:
                continue
            checked += 1
            with self.subTest(name):
                split = want.stdout.rfind(b"\n") + 1
                expected = want.stdout[:split] + want.stderr + want.stdout[split:]
                got = run_binary(want.input, merge_stderr=True)
                self.assertEqual(got.returncode, want.status)
                if got.stdout != expected:
                    self.fail(describe_difference(expected, got.stdout))
        self.assertGreater(checked, 0, "no failing fixture found")


def add_fixture_tests():
    names = fixture_names()
    if not names:
        raise SystemExit("no fixtures in " + CASES_DIR)
    for name in names:
        def test(self, name=name):
            self.check_fixture(name)
        test.__name__ = "test_" + name.replace("-", "_")
        setattr(GoldenCases, test.__name__, test)


def split_inventory(data):
    """The four header lines as read, and the bytes after them."""
    header = []
    pos = 0
    for _ in range(4):
        end = data.find(b"\n", pos)
        end = len(data) if end < 0 else end + 1
        header.append(data[pos:end])
        pos = end
    return header, data[pos:]


def expected_for_sphinx_inventory(data):
    header, body = split_inventory(data)
    text = zlib.decompress(body)
    text.decode("utf-8")  # Sphinx writes UTF-8; a failure here is bad data
    out = header[:]
    lines = text.split(b"\n")
    last = lines.pop()  # after the last newline: empty, or a line without one
    for line in lines:
        # A CR right before the newline is part of the terminator.
        out.append((line[:-1] if line.endswith(b"\r") else line) + b"\n")
    if last:
        out.append(last + b"\n")
    return b"".join(out), header[3]


class SphinxInventories(unittest.TestCase):
    """Real inventories; methods are added below."""

    def check_inventory(self, path):
        expected, line4 = expected_for_sphinx_inventory(read(path))
        self.assertIn(b"zlib", line4)
        got = run_binary(path)
        self.assertEqual(got.stderr, b"")
        self.assertEqual(got.returncode, 0)
        if got.stdout != expected:
            self.fail(describe_difference(expected, got.stdout))


def add_sphinx_tests():
    names = sorted(e for e in os.listdir(SPHINX_DIR) if e.endswith(".inv"))
    if not names:
        raise SystemExit("no inventories in " + SPHINX_DIR)
    for entry in names:
        def test(self, path=os.path.join(SPHINX_DIR, entry)):
            self.check_inventory(path)
        test.__name__ = "test_" + entry[:-len(".inv")].replace("-", "_")
        setattr(SphinxInventories, test.__name__, test)


add_fixture_tests()
add_sphinx_tests()

if __name__ == "__main__":
    BINARY, ARGV = take_binary_option(sys.argv)
    BINARY = BINARY or os.environ.get("KESTROLA_BINARY")
    if not BINARY:
        sys.exit("usage: golden_test.py --binary PATH/TO/kestrola "
                 "(or set KESTROLA_BINARY)")
    BINARY = os.path.abspath(BINARY)
    if not os.access(BINARY, os.X_OK):
        sys.exit("not an executable file: " + BINARY)
    unittest.main(argv=ARGV)
