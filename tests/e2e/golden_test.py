#!/usr/bin/env python3
"""End-to-end tests of the kestrola binary against golden files.

Usage:
  python3 tests/e2e/golden_test.py --binary PATH/TO/kestrola [unittest options]
  KESTROLA_BINARY=PATH/TO/kestrola python3 tests/e2e/golden_test.py

Every fixture in tests/data/cases/ (made by tools/make_fixtures.py) is run and
its exit status, standard output and standard error are compared byte for
byte with the files beside it. Every Sphinx-built inventory in
tests/data/sphinx/ is run and compared with the independent model of the
conversion in e2e_support.py.
"""

import os
import subprocess
import unittest

import e2e_support as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(os.path.dirname(HERE), "data")
CASES_DIR = os.path.join(DATA, "cases")
SPHINX_DIR = os.path.join(DATA, "sphinx")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fixture_names():
    return sorted(
        entry[: -len(".status")] for entry in os.listdir(CASES_DIR) if entry.endswith(".status")
    )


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
        got = e2e.run_binary([want.input])
        problems = []
        if got.status != want.status:
            problems.append("exit status: expected %d, got %d" % (want.status, got.status))
        if got.stderr != want.stderr:
            problems.append("stderr:\n" + e2e.describe_difference(want.stderr, got.stderr))
        if want.stdout is not None:
            if got.stdout != want.stdout:
                problems.append("stdout:\n" + e2e.describe_difference(want.stdout, got.stdout))
        elif not got.stdout.startswith(want.stdout_prefix):
            problems.append(
                "stdout does not start with the expected prefix:\n"
                + e2e.describe_difference(want.stdout_prefix, got.stdout[: len(want.stdout_prefix)])
            )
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
                got = e2e.run_binary([want.input], stderr=subprocess.STDOUT)
                self.assertEqual(got.status, want.status)
                if got.stdout != expected:
                    self.fail(e2e.describe_difference(expected, got.stdout))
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


class SphinxInventories(unittest.TestCase):
    """Real inventories; methods are added below."""

    def check_inventory(self, path):
        want = e2e.expected_conversion(read(path))
        # Sphinx writes complete zlib streams of UTF-8 text: anything else here is bad data.
        self.assertEqual((want.kind, want.status, want.stream_ended), ("zlib", 0, True))
        expected = want.stdout
        got = e2e.run_binary([path])
        self.assertEqual(got.stderr, b"")
        self.assertEqual(got.status, 0)
        if got.stdout != expected:
            self.fail(e2e.describe_difference(expected, got.stdout))


def add_sphinx_tests():
    names = sorted(e for e in os.listdir(SPHINX_DIR) if e.endswith(".inv"))
    if not names:
        raise SystemExit("no inventories in " + SPHINX_DIR)
    for entry in names:

        def test(self, path=os.path.join(SPHINX_DIR, entry)):
            self.check_inventory(path)

        test.__name__ = "test_" + entry[: -len(".inv")].replace("-", "_")
        setattr(SphinxInventories, test.__name__, test)


add_fixture_tests()
add_sphinx_tests()

if __name__ == "__main__":
    e2e.main()
