#!/usr/bin/env python3
"""What a port of the program can get wrong although the conversion itself is right: file names
beyond any 8-bit code page, and a reader that goes away early. Run natively and, in the windows
workflow, under Wine, with the same expectations: the Windows program must take its arguments as
UTF-16 and open files by their wide names, and end quietly with status 0 when git stops reading.
(Bytes that a text-mode read or write would change, 0x1A and CR LF, are golden fixtures:
zlib-stream-with-0x1a-and-crlf and header-and-body-crlf.)

Run: python3 tests/e2e/platform_test.py --binary build/dev/kestrola [--launcher COMMAND]
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import e2e_support as e2e
from e2e_support import expected_conversion

HERE = os.path.dirname(os.path.abspath(__file__))
DEBIAN_DIR = os.path.join(HERE, "..", "data", "debian")
# Chinese, as Sphinx projects name their files, with a letter of Latin-1 beside it: no single
# Windows code page holds both.
NAME = "文档-ü.inv"
FOLDER = "数据 Ä"


def any_real_inventory():
    names = sorted(n for n in os.listdir(DEBIAN_DIR) if n.endswith(".inv"))
    return os.path.join(DEBIAN_DIR, names[0])


class NamesBeyondTheCodePage(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrola-names-")
        self.addCleanup(shutil.rmtree, self.folder)
        with open(any_real_inventory(), "rb") as f:
            self.data = f.read()
        os.mkdir(os.path.join(self.folder, FOLDER))
        self.path = os.path.join(self.folder, FOLDER, NAME)
        with open(self.path, "wb") as f:
            f.write(self.data)

    def check_converted(self, result):
        want = expected_conversion(self.data)
        self.assertEqual((want.status, want.stderr), (0, b""))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.status, 0)
        self.assertEqual(result.stdout, want.stdout)
        self.assertNotIn(b"\r\n", result.stdout)

    def test_absolute_path(self):
        self.check_converted(e2e.run_binary([self.path]))

    def test_relative_path(self):
        relative = os.path.join(FOLDER, NAME)
        self.check_converted(e2e.run_binary([relative], cwd=self.folder))

    def test_missing_name_is_reported_as_given(self):
        missing = os.path.join(FOLDER, "缺失-ü.inv")
        result = e2e.run_binary([missing], cwd=self.folder)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b'Error: ArgNotAFile("%s")\n' % missing.encode())


class ReaderGoesAway(unittest.TestCase):
    def test_a_closed_pipe_ends_the_run_quietly(self):
        # Far more text than a pipe holds, so that the program is still writing when the reader
        # closes its end.
        lines = b"".join(b"demo.entry_%07d py:function 1 api.html#$ -\n" % i for i in range(200000))
        data = b"# Sphinx inventory version 2\n# Project: P\n# Version: 1\n"
        data += b"# The remainder of this file is plain-text.\n" + lines
        folder = tempfile.mkdtemp(prefix="kestrola-pipe-")
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "big.inv")
        with open(path, "wb") as f:
            f.write(data)
        process = subprocess.Popen(
            e2e.binary_command([path]),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=e2e.clean_environment(),
        )
        first = process.stdout.read(4096)
        process.stdout.close()
        error = process.stderr.read()
        process.stderr.close()
        status = process.wait(timeout=e2e.HANG_GUARD_SECONDS)
        self.assertEqual(first, data[:4096])
        self.assertEqual(error, b"")
        self.assertEqual(status, 0)


if __name__ == "__main__":
    e2e.main()
