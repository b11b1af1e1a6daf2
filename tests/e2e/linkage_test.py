#!/usr/bin/env python3
"""What the built program asks of the C library it is linked against, for the systems it is meant
to start on.

The static C++ runtime brings in whatever of it the program's objects reach. Without
--gc-sections, the string code reached std::random_device, whose arc4random alone made a program
built on Debian 12 need glibc 2.36, and so not start on Ubuntu 22.04 (2.35) or RHEL 9 (2.34).

Linux with glibc only; a fully static program imports nothing and passes trivially.

Run: python3 tests/e2e/linkage_test.py --binary build/dev/kestrola
"""

import os
import re
import shutil
import unittest

import e2e_support as e2e

# The oldest glibc a program built on Debian 12 can need: its start-up files call
# __libc_start_main@GLIBC_2.34, and libgcc's unwinder _dl_find_object@GLIBC_2.35.
DEBIAN_12_FLOOR = (2, 35)


def glibc_of_this_system():
    try:
        name, version = os.confstr("CS_GNU_LIBC_VERSION").split()
    except (AttributeError, ValueError, OSError):
        return None
    return tuple(int(part) for part in version.split(".")[:2]) if name == "glibc" else None


def imported_symbols():
    """(name, glibc version) for each symbol the program imports from the C library."""
    listing = e2e.run_command(["objdump", "-T", e2e.BINARY], text=True)
    if listing.returncode != 0:
        # objdump has no dynamic symbol table to show for a fully static program.
        if "not a dynamic object" in listing.stderr:
            return []
        raise AssertionError("objdump -T failed: " + listing.stderr)
    listing = listing.stdout
    found = []
    for line in listing.splitlines():
        match = re.search(r"\(GLIBC_(\d+)\.(\d+)(?:\.\d+)?\)\s+(\S+)$", line)
        if match and "*UND*" in line:
            found.append((match.group(3), (int(match.group(1)), int(match.group(2)))))
    return found


@e2e.needs_native_linux("objdump and an ELF program")
class CLibraryImports(unittest.TestCase):
    def setUp(self):
        if shutil.which("objdump") is None:
            self.skipTest("needs objdump (binutils)")
        if glibc_of_this_system() is None:
            self.skipTest("needs a glibc system")
        if os.environ.get("KESTROLA_SANITIZED"):
            self.skipTest("a sanitized build links the C++ runtime and the sanitizers dynamically")

    def test_carries_its_cpp_runtime(self):
        # git starts the program once per blob: the loader resolving a shared C++ runtime's symbols
        # was most of the work of converting a small file (cmake/static_linking.cmake).
        listing = e2e.run_command(["objdump", "-p", e2e.BINARY], text=True)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        needed = re.findall(r"^\s*NEEDED\s+(\S+)$", listing.stdout, re.MULTILINE)
        shared_runtimes = [
            n for n in needed if re.match(r"lib(stdc\+\+|c\+\+|c\+\+abi|gcc_s)\.", n)
        ]
        self.assertEqual(shared_runtimes, [], needed)

    def test_no_import_from_code_the_program_never_runs(self):
        names = {name for name, _ in imported_symbols()}
        self.assertFalse(names & {"arc4random", "arc4random_buf", "getentropy"}, sorted(names))

    def test_needs_no_newer_glibc_than_its_start_up_files_on_debian_12(self):
        if glibc_of_this_system() != (2, 36):
            self.skipTest("the floor is known for Debian 12's glibc 2.36 only")
        imports = imported_symbols()
        newest = max(((version, name) for name, version in imports), default=None)
        if newest is not None:
            self.assertLessEqual(newest[0], DEBIAN_12_FLOOR, newest)


if __name__ == "__main__":
    e2e.main()
