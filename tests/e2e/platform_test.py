#!/usr/bin/env python3
"""What a port of the program can get wrong although the conversion itself is right: file names
beyond any 8-bit code page, and a reader that goes away early, whether the body is compressed or
plain text. Run natively and, in the windows workflow, under Wine, with the same expectations: the
Windows program must take its arguments as UTF-16 and open files by their wide names, and end
quietly with status 0 when git stops reading.
(Bytes that a text-mode read or write would change, 0x1A and CR LF, are golden fixtures:
zlib-stream-with-0x1a-and-crlf and header-and-body-crlf.) Of the Windows program alone: command
lines that only Windows can hand it, and what its file tells Windows about it.

Run: python3 tests/e2e/platform_test.py --binary build/dev/kestrola [--launcher COMMAND]
"""

import os
import re
import struct
import unittest
import xml.etree.ElementTree as ElementTree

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


# tests/support/exec_with_command_line_win32.c, set by the Windows build.
COMMAND_LINE_HELPER = os.environ.get("KESTROLA_COMMAND_LINE_HELPER")


class WindowsCommandLines(unittest.TestCase):
    """Command lines that only a Windows process can be given: a first word that is a drive-relative
    path, and a surrogate without its partner."""

    @classmethod
    def setUpClass(cls):
        if not COMMAND_LINE_HELPER:
            raise unittest.SkipTest("Windows program only (KESTROLA_COMMAND_LINE_HELPER unset)")

    def run_command_line(self, line):
        # \u{XXXX} in `line` is the UTF-16 unit XXXX.
        return e2e.run_binary([e2e.BINARY, line], program=COMMAND_LINE_HELPER)

    def test_usage_line_names_the_program_without_drive_folder_or_suffix(self):
        cases = [
            ("C:kestrola.exe", b"kestrola"),
            ("c:vad2ava.EXE", b"vad2ava"),
            ("C:.\\kestrola", b"kestrola"),
            ("C:\\Tools\\KESTROLA.EXE", b"KESTROLA"),
            ("C:", b"kestrola"),
        ]
        for first, name in cases:
            with self.subTest(first=first):
                result = self.run_command_line(first + " --help")
                self.assertEqual((result.status, result.stderr), (0, b""))
                self.assertEqual(result.stdout.split(b"\n")[2], b"Usage: " + name + b" <FILE>")

    def test_lone_surrogate_in_a_path_shows_as_a_replacement_per_byte(self):
        # A lone surrogate travels as its three-byte form, ED A0 80 for D800, which is no UTF-8:
        # each of the three bytes is a maximal ill-formed subpart and shows as one U+FFFD.
        replaced = "\N{REPLACEMENT CHARACTER}" * 3
        cases = [
            ("x\\u{D800}y.inv", "x%sy.inv" % replaced),
            ("\\u{DFFF}", replaced),
            ("\\u{D83D}\\u{DE00}\\u{D83D}.inv", "\U0001F600%s.inv" % replaced),
        ]
        for path, shown in cases:
            with self.subTest(path=path):
                result = self.run_command_line('kestrola.exe "%s"' % path)
                self.assertEqual((result.status, result.stdout), (1, b""))
                self.assertEqual(result.stderr, ('Error: ArgNotAFile("%s")\n' % shown).encode())


# tests/support/stack_protector_probe_win32.cc, set by the MinGW-w64 build.
STACK_PROTECTOR_PROBE = os.environ.get("KESTROLA_STACK_PROTECTOR_PROBE")


class WindowsStackProtector(unittest.TestCase):
    """The program's own run-time part of the stack protector: a canary of its own in every
    process, and an overwritten one, or a checked copy past its buffer, ends the process at once
    with STATUS_STACK_BUFFER_OVERRUN."""

    # The built-in value the canary has before it is seeded (stack_protector_mingw.cc).
    UNSEEDED = 0x8D4E2A7C91F3B600
    # A Windows exit code reaches the Linux parent of Wine as its low byte.
    STATUS_STACK_BUFFER_OVERRUN_LOW_BYTE = 0xC0000409 & 0xFF

    @classmethod
    def setUpClass(cls):
        if not STACK_PROTECTOR_PROBE:
            raise unittest.SkipTest("MinGW-w64 build only (KESTROLA_STACK_PROTECTOR_PROBE unset)")

    def probe(self, *arguments):
        return e2e.run_binary(list(arguments), program=STACK_PROTECTOR_PROBE)

    def test_each_process_has_a_canary_of_its_own(self):
        canaries = []
        for _ in range(3):
            result = self.probe()
            self.assertEqual((result.status, result.stderr), (0, b""))
            canaries.append(int(result.stdout, 16))
        self.assertEqual(len(set(canaries)), 3, [hex(c) for c in canaries])
        for canary in canaries:
            self.assertNotEqual(canary, self.UNSEEDED)
            # The low byte is zero, so a string that runs over its buffer stops at the canary.
            self.assertEqual(canary & 0xFF, 0)

    def test_an_overwritten_canary_or_checked_copy_ends_the_process(self):
        for mode in ("overrun", "fortified"):
            with self.subTest(mode=mode):
                result = self.probe(mode)
                self.assertEqual(result.status, self.STATUS_STACK_BUFFER_OVERRUN_LOW_BYTE)
                self.assertNotIn(b"returned", result.stdout)


def pe_resources(image):
    """The resources of a Windows program file, {(type, id): bytes}, of the first language each."""
    (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
    assert image[pe_offset : pe_offset + 4] == b"PE\0\0"
    sections, _, _, _, optional_size = struct.unpack_from("<HIIIH", image, pe_offset + 6)
    optional = pe_offset + 24
    (magic,) = struct.unpack_from("<H", image, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva, _ = struct.unpack_from("<II", image, directories + 2 * 8)
    section_table = []
    for index in range(sections):
        header = optional + optional_size + 40 * index
        size, address, raw_size, raw_offset = struct.unpack_from("<IIII", image, header + 8)
        section_table.append((address, max(size, raw_size), raw_offset))

    def file_offset(rva):
        for address, size, raw_offset in section_table:
            if address <= rva < address + size:
                return rva - address + raw_offset
        raise ValueError("address %#x is in no section" % rva)

    base = file_offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", image, base + directory + 12)
        for index in range(named + numbered):
            key, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * index)
            yield key, target

    found = {}
    for kind, type_dir in entries(0):
        for name, name_dir in entries(type_dir & 0x7FFFFFFF):
            _, leaf = next(entries(name_dir & 0x7FFFFFFF))
            data_rva, size = struct.unpack_from("<II", image, base + leaf)
            found[(kind, name)] = image[file_offset(data_rva) : file_offset(data_rva) + size]
    return found


class WindowsProgramFile(unittest.TestCase):
    """What the program file tells Windows before it runs: its version, and in its manifest that it
    takes long paths, runs as whoever starts it, and knows the current Windows versions."""

    RT_VERSION, RT_MANIFEST = 16, 24

    @classmethod
    def setUpClass(cls):
        with open(e2e.BINARY, "rb") as f:
            image = f.read()
        if image[:2] != b"MZ":
            raise unittest.SkipTest("Windows program only (the binary is no PE file)")
        cls.resources = pe_resources(image)

    def test_version_resource_is_the_program_version(self):
        version = e2e.run_binary(["--version"]).stdout
        match = re.fullmatch(rb"kestrola (\d+)\.(\d+)\.(\d+)\n", version)
        self.assertIsNotNone(match, version)
        numbers = tuple(int(part) for part in match.groups()) + (0,)
        resource = self.resources[(self.RT_VERSION, 1)]
        fixed = resource.index(struct.pack("<I", 0xFEEF04BD))
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", resource, fixed + 8)
        for most, least in ((file_ms, file_ls), (product_ms, product_ls)):
            self.assertEqual((most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF), numbers)
        texts = resource.decode("utf-16-le", errors="replace")
        dotted = ".".join(part.decode() for part in match.groups())
        for key in ("FileVersion", "ProductVersion"):
            value = re.search(key + "\0+([^\0]*)\0", texts)
            self.assertEqual(value and value.group(1), dotted, key)
        self.assertRegex(texts, "OriginalFilename\0+kestrola.exe\0")

    def test_manifest_declares_long_paths_windows_10_and_no_elevation(self):
        manifest = ElementTree.fromstring(self.resources[(self.RT_MANIFEST, 1)])
        settings = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
        compatibility = "{urn:schemas-microsoft-com:compatibility.v1}"
        security = "{urn:schemas-microsoft-com:asm.v3}"
        long_paths = [e.text for e in manifest.iter(settings + "longPathAware")]
        self.assertEqual(long_paths, ["true"])
        systems = {e.get("Id") for e in manifest.iter(compatibility + "supportedOS")}
        self.assertIn("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", systems)  # Windows 10 and 11
        levels = [e.get("level") for e in manifest.iter(security + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])


if __name__ == "__main__":
    e2e.main()
