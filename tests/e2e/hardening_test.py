#!/usr/bin/env python3
"""The hardening of the linked program, read from its ELF headers: a position-independent
executable, relocations read-only after start with every symbol bound at once, a stack that cannot
hold code, and stack canaries. A flag that a compiler check quietly dropped, or a link option that
undid another, shows here.

Run: python3 tests/e2e/hardening_test.py --binary build/dev/kestrola --hardened
(or with KESTROLA_HARDENED=1 in the environment)
(without --hardened, for a build made with KESTROLA_HARDENING=OFF, every test is skipped)
"""

import re
import shutil
import unittest

import e2e_support as e2e


def readelf(*options):
    return e2e.checked(["readelf", "-W", *options, e2e.BINARY], text=True).stdout


@unittest.skipUnless(shutil.which("readelf"), "needs readelf (binutils)")
class LinkedProgram(unittest.TestCase):
    def setUp(self):
        if not e2e.OPTIONS.hardened:
            self.skipTest("built without KESTROLA_HARDENING")
        with open(e2e.BINARY, "rb") as f:
            if f.read(4) != b"\x7fELF":
                self.skipTest("not an ELF program")
        self.segments = readelf("--program-headers")
        self.dynamic = readelf("--dynamic")

    def test_position_independent(self):
        self.assertIn("Elf file type is DYN", self.segments)
        self.assertRegex(self.dynamic, r"\(FLAGS_1\).*\bPIE\b")

    def test_relocations_read_only_and_bound_at_start(self):
        self.assertRegex(self.segments, r"(?m)^\s*GNU_RELRO\s")
        self.assertRegex(self.dynamic, r"\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b")

    def test_stack_not_executable(self):
        stack = re.search(r"(?m)^\s*GNU_STACK\s.*$", self.segments)
        self.assertIsNotNone(stack)
        self.assertRegex(stack.group(0), r"\sRW\s+0x")

    def test_stack_canaries(self):
        if "(NEEDED)" not in self.dynamic:
            self.skipTest("a static program carries its own canary check")
        self.assertIn("__stack_chk_fail", readelf("--dyn-syms"))


if __name__ == "__main__":
    # Whether the build was made with KESTROLA_HARDENING.
    e2e.main(switches={"--hardened": "KESTROLA_HARDENED"})
