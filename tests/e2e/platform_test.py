#!/usr/bin/env python3
"""What a port of the program can get wrong although the conversion itself is right: file names
beyond any 8-bit code page, and a reader that goes away early, whether the body is compressed or
plain text. Run natively and, in the windows workflow, under Wine, with the same expectations: the
Windows program must take its arguments as UTF-16 and open files by their wide names, and end
quietly with status 0 when git stops reading.
(Bytes that a text-mode read or write would change, 0x1A and CR LF, are golden fixtures:
zlib-stream-with-0x1a-and-crlf and header-and-body-crlf.)

Run: python3 tests/e2e/platform_test.py --binary build/dev/kestrola [--launcher COMMAND]
"""

import os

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


class NamesBeyondTheCodePage(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-names-"

    def setUp(self):
        super().setUp()
        self.folder = self.dir
        with open(any_real_inventory(), "rb") as f:
            self.data = f.read()
        os.mkdir(os.path.join(self.folder, FOLDER))
        self.path = self.write(os.path.join(FOLDER, NAME), self.data)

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


class ReaderGoesAway(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-pipe-"

    # Far more text than a pipe holds, so that the program is still writing when the reader
    # closes its end; each way the body can be stored.
    ROWS = [
        ("zlib", e2e.inventory(e2e.numbered_entries(200000), "P", storage="zlib", level=6)),
        ("plain-text", e2e.inventory(e2e.numbered_entries(200000), "P", storage="plain-text")),
    ]

    def test_a_closed_pipe_ends_the_run_quietly(self):
        for storage, data in self.ROWS:
            with self.subTest(storage=storage):
                expected = expected_conversion(data)
                self.assertEqual((expected.status, expected.kind), (0, storage))
                path = self.write("big-%s.inv" % storage, data)
                process = e2e.start_binary([path])
                first = process.stdout.read(4096)
                process.stdout.close()
                error = process.stderr.read()
                process.stderr.close()
                status = process.wait(timeout=e2e.HANG_GUARD_SECONDS)
                self.assertEqual(first, expected.stdout[:4096])
                self.assertEqual(error, b"")
                self.assertEqual(status, 0)


if __name__ == "__main__":
    e2e.main()
