#!/usr/bin/env python3
"""Checks the release artifacts that packaging/dist.sh makes (`cmake --workflow --preset dist`):
each archive holds what it should, in the layout and with the modes and times it should; each
program in them converts byte for byte what the native build converts, in the setting it is made
for (the static Linux programs in an empty root and under user-mode emulation, the Windows program
under Wine, the Debian package's program from the unpacked package, the macOS program on each
processor of a Mac); the Debian package, checked here alone, follows Debian's layout, passes
Debian's checks, and is not built at all where its dependencies could not be worked out; README's
table names every file. (The Python packages are checked in wheel_test.py, a second build in
reproducible_test.py.)

Which files there are, packaging/release_targets.py says: there is one test class for each target
this system builds, made from the checks of its kind, so that a new target is checked as soon as it
is listed, and the release workflow runs this same script on Linux and on macOS.

Run as `python3 dist_test.py --binary <native build>/kestrola --dist-dir <folder of the artifacts>
[--work-dir <dist.sh's work folder>]`, optionally followed by unittest's arguments (test class
names)."""

import argparse
import contextlib
import fnmatch
import gzip
import hashlib
import io
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
sys.path.insert(0, str(SOURCE_DIR / "packaging"))
from e2e_support import checked, run_command as run  # noqa: E402 (found through the path above)
import release_targets  # noqa: E402

INVENTORIES = sorted((SOURCE_DIR / "tests" / "data" / "debian").glob("*.inv")) + sorted(
    (SOURCE_DIR / "tests" / "data" / "sphinx").glob("*.inv")
)
DOCUMENTS = ["README.md", "LICENSE", "CHANGELOG.md"]
MAN_PAGE = SOURCE_DIR / "docs" / "kestrola.1"

BINARY: Path
DIST_DIR: Path
# Where the dist target built each target (test_package_build_fails_without_dpkg_shlibdeps).
WORK_DIR = None


# The project's version, which the build hands over (packaging/packaging.cmake); set
# KESTROLA_VERSION to run the script by hand.
VERSION = os.environ["KESTROLA_VERSION"]
# The targets this system builds (packaging/dist.sh builds the same), and their files' names.
HOST = "macos" if platform.system() == "Darwin" else "linux"
TARGETS = release_targets.targets(HOST)
ARTIFACTS = release_targets.files(HOST, VERSION)
# The machine this runs on, by the names the targets give it.
MACHINE = {"amd64": "x86_64", "arm64": "aarch64"}.get(
    platform.machine().lower(), platform.machine().lower()
)


def targets_of(kind, executable_format=None):
    return [
        t
        for t in TARGETS
        if t.kind == kind and (executable_format is None or t.program[:1] == (executable_format,))
    ]


def class_name(target, suffix="Test"):
    """X86_64LinuxTest for x86_64-linux: a name unittest and a reader find the target by."""
    return "".join(part[:1].upper() + part[1:] for part in target.name.split("-")) + suffix


def add_test_class(namespace, name, target, *bases):
    """Adds to `namespace`, a module's globals, the test class `name` of `target`, made of
    `bases`: unittest finds it there as if it were written out."""
    namespace[name] = type(name, bases, {"target": target, "__module__": namespace["__name__"]})


def archive_folder(target):
    """The one folder an archive holds, named as the archive is."""
    return target.archive(VERSION)[: -len(f".{target.kind}")]


def program_name(target):
    return "kestrola.exe" if target.program[:1] == ("pe",) else "kestrola"


CHROOT = shutil.which("chroot") or shutil.which("chroot", path="/usr/sbin:/sbin")
# What starts Wine (tests/support/wine.sh), as the build hands it over; set KESTROLA_WINE_LAUNCHER
# to run the Windows program's tests by hand.
WINE_LAUNCHER = os.environ.get("KESTROLA_WINE_LAUNCHER")


# The launcher sets what Wine needs; the program sees nothing else of the caller's environment.
WINE_ENVIRONMENT = {key: os.environ[key] for key in ("PATH", "HOME") if key in os.environ}


def wine_missing():
    """Why the Windows program cannot run here, or None when it can."""
    if not WINE_LAUNCHER:
        return "no Wine launcher: run through ctest, or set KESTROLA_WINE_LAUNCHER"
    if run([WINE_LAUNCHER, "found"]).returncode != 0:
        return "Wine is missing: install wine64"
    return None


WINE_MISSING = wine_missing()


def expected_epoch():
    """The release time the artifacts must carry: SOURCE_DATE_EPOCH if set, else the time of the
    last commit; None when neither can be known."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    proc = run(["git", "-C", SOURCE_DIR, "log", "-1", "--format=%ct"])
    return int(proc.stdout) if proc.returncode == 0 else None


def artifact(name):
    path = DIST_DIR / name
    if not path.is_file():
        raise AssertionError(f"{path} is missing: run `cmake --workflow --preset dist`")
    return path


# --- Inputs the programs are compared on --------------------------------------------------------


def write_inputs(folder):
    """Writes the inputs into FOLDER; returns the argument lists to run the program with, each
    naming its file relative to FOLDER. Beside the real inventories: the texts that do not read a
    file, and the failures whose report does not depend on the operating system."""
    folder = Path(folder)
    cases = []
    for inventory in INVENTORIES:
        shutil.copyfile(inventory, folder / inventory.name)
        cases.append([inventory.name])
    whole = (SOURCE_DIR / "tests" / "data" / "debian" / "sphinx-doc.inv").read_bytes()
    # A compressed body cut short converts as far as it goes and succeeds.
    (folder / "truncated.inv").write_bytes(whole[: len(whole) // 2])
    # Bytes of the compressed body overwritten: the decoder's own report.
    corrupt = bytearray(whole)
    corrupt[400:416] = b"\xff" * 16
    (folder / "corrupt.inv").write_bytes(bytes(corrupt))
    # A plain-text body with a line that is not UTF-8.
    (folder / "not-utf8.inv").write_bytes(
        b"# Sphinx inventory version 2\n# Project: P\n# Version: 1\n"
        b"# The remainder of this file is plain-text.\nok py:module 0 i.html -\nbad \xff\n"
    )
    cases += [["truncated.inv"], ["corrupt.inv"], ["not-utf8.inv"], ["missing.inv"], ["--version"]]
    return cases


def outcome(proc):
    return proc.returncode, proc.stdout, proc.stderr


def native_outcome(args, folder):
    proc = run(["kestrola", *args], executable=BINARY, cwd=folder, env={"LC_ALL": "C"})
    return outcome(proc)


class ConvertsLikeNative:
    """For a test case class: runs `self.run_program(args, folder)` on every input and compares
    status, standard output and standard error with the native build's."""

    def check_converts_like_native(self, folder, cases=None):
        cases = cases or write_inputs(folder)
        converted = 0
        for args in cases:
            with self.subTest(args=args):
                expected = native_outcome(args, folder)
                self.assertEqual(self.run_program(args, folder), expected)
                converted += expected[0] == 0 and args[0].endswith(".inv")
        self.assertGreaterEqual(converted, len(INVENTORIES))


# --- Executable formats -------------------------------------------------------------------------

EM_X86_64, EM_AARCH64 = 62, 183
PT_INTERP, PT_NOTE = 3, 4


def elf_facts(data):
    """Machine, program header types, the kernel version of the GNU ABI tag note, and section
    names of a 64-bit little-endian ELF file."""
    if data[:6] != b"\x7fELF\x02\x01":
        raise AssertionError("not a 64-bit little-endian ELF file")
    (machine,) = struct.unpack_from("<H", data, 18)
    phoff, shoff = struct.unpack_from("<QQ", data, 32)
    phentsize, phnum, shentsize, shnum, shstrndx = struct.unpack_from("<HHHHH", data, 54)
    segment_types, abi_kernel = set(), None
    for i in range(phnum):
        (p_type,) = struct.unpack_from("<I", data, phoff + i * phentsize)
        (p_offset,) = struct.unpack_from("<Q", data, phoff + i * phentsize + 8)
        (p_filesz,) = struct.unpack_from("<Q", data, phoff + i * phentsize + 32)
        segment_types.add(p_type)
        if p_type != PT_NOTE:
            continue
        pos, end = p_offset, p_offset + p_filesz
        while pos + 12 <= end:
            namesz, descsz, note_type = struct.unpack_from("<III", data, pos)
            name = data[pos + 12 : pos + 12 + namesz]
            desc_at = pos + 12 + ((namesz + 3) & ~3)
            if name == b"GNU\0" and note_type == 1 and descsz == 16:
                os_id, *kernel = struct.unpack_from("<IIII", data, desc_at)
                if os_id == 0:
                    abi_kernel = tuple(kernel)
            pos = desc_at + ((descsz + 3) & ~3)
    sections = []
    (strtab_offset,) = struct.unpack_from("<Q", data, shoff + shstrndx * shentsize + 24)
    for i in range(shnum):
        (name_at,) = struct.unpack_from("<I", data, shoff + i * shentsize)
        start = strtab_offset + name_at
        sections.append(data[start : data.index(b"\0", start)].decode())
    return machine, segment_types, abi_kernel, sections


def pe_facts(data):
    """Machine and link timestamp from the COFF header of a PE file."""
    if data[:2] != b"MZ":
        raise AssertionError("not a PE file")
    (pe_at,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_at : pe_at + 4] != b"PE\0\0":
        raise AssertionError("no PE signature")
    machine, _, timestamp = struct.unpack_from("<HHI", data, pe_at + 4)
    return machine, timestamp


# --- Checksums ----------------------------------------------------------------------------------


class ChecksumsTest(unittest.TestCase):
    def test_sums_cover_every_artifact_and_verify(self):
        sums = artifact("SHA256SUMS").read_text()
        lines = sums.splitlines()
        self.assertEqual([line.split("  ", 1)[1] for line in lines], ARTIFACTS)
        for line in lines:
            digest, name = line.split("  ", 1)
            with self.subTest(name=name):
                self.assertEqual(hashlib.sha256(artifact(name).read_bytes()).hexdigest(), digest)
        # What the README tells users to run.
        checked(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=DIST_DIR)

    def test_folder_holds_release_files_only(self):
        # Whatever lies there is published: no build folder's files, no leftovers.
        self.assertEqual(
            sorted(p.name for p in DIST_DIR.iterdir()), sorted(ARTIFACTS + ["SHA256SUMS"])
        )


# --- Archives of a program, its manual page and the documents -----------------------------------


class Tarball:
    """A tar.gz target's archive: layout, modes, owners and times. The class that mixes it in
    names its `target`."""

    target: release_targets.Target

    @classmethod
    def setUpClass(cls):
        cls.name = cls.target.archive(VERSION)
        cls.folder = archive_folder(cls.target)
        cls.data = artifact(cls.name).read_bytes()
        with tarfile.open(fileobj=io.BytesIO(cls.data), mode="r:gz") as tar:
            cls.members = tar.getmembers()
            cls.contents = {m.name: tar.extractfile(m).read() for m in cls.members if m.isfile()}
        cls.program = cls.contents.get(f"{cls.folder}/kestrola", b"")

    def test_layout_modes_owners_and_times(self):
        self.assertEqual(
            [m.name for m in self.members],
            [self.folder]
            + sorted(f"{self.folder}/{f}" for f in ["kestrola", "kestrola.1", *DOCUMENTS]),
        )
        epoch = expected_epoch()
        for member in self.members:
            with self.subTest(member=member.name):
                executable = member.isdir() or member.name.endswith("/kestrola")
                self.assertEqual(member.mode, 0o755 if executable else 0o644)
                self.assertEqual(
                    (member.uid, member.gid, member.uname, member.gname), (0, 0, "", "")
                )
                self.assertEqual(member.mtime, self.members[0].mtime)
                if epoch is not None:
                    self.assertEqual(member.mtime, epoch)
        for doc in DOCUMENTS:
            self.assertEqual(self.contents[f"{self.folder}/{doc}"], (SOURCE_DIR / doc).read_bytes())
        self.assertEqual(self.contents[f"{self.folder}/kestrola.1"], MAN_PAGE.read_bytes())

    def test_gzip_header_has_no_name_or_time(self):
        self.assertEqual(self.data[:3], b"\x1f\x8b\x08")
        flags, mtime = self.data[3], struct.unpack_from("<I", self.data, 4)[0]
        self.assertEqual((flags & 0x08, mtime), (0, 0))

    def unpacked_program(self, folder):
        path = Path(folder) / "kestrola"
        path.write_bytes(self.program)
        path.chmod(0o755)
        return path


# --- Static Linux programs ----------------------------------------------------------------------

ELF_MACHINES = {"x86_64": EM_X86_64, "aarch64": EM_AARCH64}


class StaticLinuxProgram(Tarball):
    def test_program_is_static_stripped_and_runs_on_old_kernels(self):
        machine, segments, abi_kernel, sections = elf_facts(self.program)
        self.assertEqual(machine, ELF_MACHINES[self.target.program[1]])
        # No dynamic loader and no shared library: it runs whatever C library the system has. (A
        # static PIE keeps a dynamic segment, for relocating itself, but needs nothing.)
        self.assertNotIn(PT_INTERP, segments)
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "kestrola"
            path.write_bytes(self.program)
            dynamic = subprocess.run(
                ["readelf", "--dynamic", str(path)], capture_output=True, check=True
            ).stdout
        self.assertNotIn(b"(NEEDED)", dynamic)
        # The oldest kernel the program accepts, as the C library records it: one of 2016 (4.4)
        # or older, so that every kernel of the last decade runs it.
        self.assertIsNotNone(abi_kernel)
        self.assertLessEqual(abi_kernel, (4, 4, 0))
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(str(SOURCE_DIR).encode(), self.program)


class InAnEmptyRoot:
    """A program for this machine, run in a root that holds nothing but it and its inputs."""

    @unittest.skipUnless(
        hasattr(os, "geteuid") and os.geteuid() == 0 and CHROOT,
        "needs root and chroot(8): the program runs in a root with nothing else",
    )
    def test_converts_like_native_in_an_empty_root(self):
        with tempfile.TemporaryDirectory() as root:
            self.unpacked_program(root)
            self.check_converts_like_native(root)
            # Nothing but the program and its inputs: no C library, no /proc, no /dev.
            self.assertEqual(
                {p.name for p in Path(root).iterdir() if p.suffix != ".inv"}, {"kestrola"}
            )

    def run_program(self, args, root):
        # chroot(8) changes to the new root, where the inputs lie.
        return outcome(run([CHROOT, root, "/kestrola", *args], env={"LC_ALL": "C"}))


def emulated(arch):
    """A mixin that runs a Linux program for the machine `arch` under qemu-user, which finds no
    dynamic loader or library to load (test_converts_like_native_under_emulation: from the archive;
    others set self.program_path and self.emulator_env themselves)."""
    emulator = f"qemu-{arch}"

    class UnderEmulation:
        emulator = f"qemu-{arch}"

        @unittest.skipUnless(shutil.which(emulator), f"{emulator} is missing: install qemu-user")
        def test_converts_like_native_under_emulation(self):
            with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as empty:
                self.program_path = self.unpacked_program(folder)
                # The emulator looks for a dynamic loader and libraries below this empty folder:
                # a program that needed any would fail to start.
                self.emulator_env = {"LC_ALL": "C", "QEMU_LD_PREFIX": empty}
                self.check_converts_like_native(folder)

        def run_program(self, args, folder):
            return outcome(
                run([emulator, self.program_path, *args], cwd=folder, env=self.emulator_env)
            )

    return UnderEmulation


for _target in targets_of("tar.gz", "elf"):
    _runs = InAnEmptyRoot if _target.program[1] == MACHINE else emulated(_target.program[1])
    add_test_class(
        globals(),
        class_name(_target),
        _target,
        StaticLinuxProgram,
        _runs,
        ConvertsLikeNative,
        unittest.TestCase,
    )


# --- macOS --------------------------------------------------------------------------------------

FAT_MAGIC, MH_MAGIC_64 = 0xCAFEBABE, 0xFEEDFACF
CPU_TYPES = {"x86_64": 0x01000007, "arm64": 0x0100000C}
LC_LOAD_DYLIB, LC_BUILD_VERSION, LC_SYMTAB = 0xC, 0x32, 0x2
# What every Mac has: the system's C library, C++ library and zlib.
SYSTEM_LIBRARIES = {
    "/usr/lib/libSystem.B.dylib",
    "/usr/lib/libc++.1.dylib",
    "/usr/lib/libz.1.dylib",
}


def macho_facts(data):
    """{architecture: (libraries loaded, oldest macOS as (major, minor), debugging symbols)} of a
    universal (fat) Mach-O program, from its headers."""
    (magic, count) = struct.unpack_from(">II", data, 0)
    if magic != FAT_MAGIC:
        raise AssertionError("not a universal Mach-O file")
    names = {cpu: name for name, cpu in CPU_TYPES.items()}
    slices = {}
    for i in range(count):
        cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        image = data[offset : offset + size]
        magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", image, 0)
        if magic != MH_MAGIC_64:
            raise AssertionError(f"slice {i} is not a 64-bit Mach-O image")
        libraries, minos, debugging_symbols, pos = set(), None, None, 32
        for _ in range(ncmds):
            command, command_size = struct.unpack_from("<II", image, pos)
            if command == LC_LOAD_DYLIB:
                (name_at,) = struct.unpack_from("<I", image, pos + 8)
                name = image[pos + name_at : pos + command_size].split(b"\0")[0]
                libraries.add(name.decode())
            elif command == LC_BUILD_VERSION:
                (version,) = struct.unpack_from("<I", image, pos + 12)
                minos = (version >> 16, (version >> 8) & 0xFF)
            elif command == LC_SYMTAB:
                symoff, nsyms = struct.unpack_from("<II", image, pos + 8)
                # nlist_64: the debugger's symbols (stabs, which name the object files and
                # sources) have one of the type's top three bits set.
                debugging_symbols = sum(
                    1 for k in range(nsyms) if image[symoff + 16 * k + 4] & 0xE0
                )
            pos += command_size
        slices[names.get(cpu, hex(cpu))] = (libraries, minos, debugging_symbols)
    return slices


class MacProgram(Tarball):
    def test_program_is_universal_stripped_and_loads_only_the_system(self):
        slices = macho_facts(self.program)
        self.assertEqual(sorted(slices), sorted(self.target.program[1:]))
        # The oldest macOS, as the wheel's tag names it (macosx_11_0_universal2).
        (tag,) = self.target.wheel
        oldest = tuple(int(part) for part in tag.split("_")[1:3])
        for arch, (libraries, minos, debugging_symbols) in slices.items():
            with self.subTest(arch=arch):
                self.assertLessEqual(libraries, SYSTEM_LIBRARIES)
                self.assertIn("/usr/lib/libSystem.B.dylib", libraries)
                self.assertEqual(minos, oldest)
                self.assertIn(debugging_symbols, (0, None))
        self.assertNotIn(str(SOURCE_DIR).encode(), self.program)

    @unittest.skipUnless(platform.system() == "Darwin", "runs on macOS: the release's macOS job")
    def test_converts_like_native_on_each_processor(self):
        # Apple silicon runs the Intel code under Rosetta 2, where it is installed.
        for arch in self.target.program[1:]:
            with self.subTest(arch=arch), tempfile.TemporaryDirectory() as folder:
                self.launcher = ["arch", f"-{arch}"]
                if run([*self.launcher, "/usr/bin/true"]).returncode != 0:
                    self.skipTest(f"this Mac runs no {arch} code (Rosetta 2 is not installed)")
                self.program_path = self.unpacked_program(folder)
                self.check_converts_like_native(folder)

    def run_program(self, args, folder):
        return outcome(
            run([*self.launcher, self.program_path, *args], cwd=folder, env={"LC_ALL": "C"})
        )


for _target in targets_of("tar.gz", "mach-o"):
    add_test_class(
        globals(), class_name(_target), _target, MacProgram, ConvertsLikeNative, unittest.TestCase
    )


# --- Windows ------------------------------------------------------------------------------------

IMAGE_FILE_MACHINE_AMD64 = 0x8664


def toolchain_dlls():
    """The DLLs that come with MinGW-w64 and its libraries rather than with Windows: a program
    that imports one of them does not start unless the DLL is shipped beside it."""
    roots = [Path("/usr/x86_64-w64-mingw32"), Path("/usr/lib/gcc/x86_64-w64-mingw32")]
    return {p.name.lower() for root in roots if root.is_dir() for p in root.rglob("*.dll")}


@contextlib.contextmanager
def wine_prefix():
    """A new Wine prefix, its server and Wine's own services started by the launcher (which says
    why), for as long as the block lasts; yields the prefix."""
    with tempfile.TemporaryDirectory() as prefix:
        checked([WINE_LAUNCHER, "start", prefix], env=WINE_ENVIRONMENT)
        try:
            yield prefix
        finally:
            run([WINE_LAUNCHER, "stop", prefix], env=WINE_ENVIRONMENT)


class WindowsZip:
    """A zip target's archive, and its program under Wine. The class that mixes it in names its
    `target`."""

    target: release_targets.Target
    # The documents as they appear in the archive.
    documents = {"README.md": "README.md", "LICENSE.txt": "LICENSE", "CHANGELOG.md": "CHANGELOG.md"}

    @classmethod
    def setUpClass(cls):
        cls.folder = archive_folder(cls.target)
        with zipfile.ZipFile(artifact(cls.target.archive(VERSION))) as archive:
            cls.infos = archive.infolist()
            cls.contents = {i.filename: archive.read(i) for i in cls.infos if not i.is_dir()}
        cls.program = cls.contents.get(f"{cls.folder}/kestrola.exe", b"")

    def test_layout_times_and_line_endings(self):
        self.assertEqual(
            [i.filename for i in self.infos],
            [f"{self.folder}/"]
            + sorted(f"{self.folder}/{f}" for f in ["kestrola.exe", *self.documents]),
        )
        epoch = expected_epoch()
        for info in self.infos:
            with self.subTest(member=info.filename):
                # No extra fields: the owner and the finer timestamps are left out.
                self.assertEqual(info.extra, b"")
                self.assertEqual(info.date_time, self.infos[0].date_time)
                if epoch is not None:
                    # DOS times count seconds in twos: an odd second is rounded either way.
                    self.assertIn(
                        info.date_time,
                        {time.gmtime(epoch - epoch % 2)[:6], time.gmtime(epoch + epoch % 2)[:6]},
                    )
        for name, source in self.documents.items():
            with self.subTest(document=name):
                text = self.contents[f"{self.folder}/{name}"]
                self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
                self.assertEqual(text.replace(b"\r\n", b"\n"), (SOURCE_DIR / source).read_bytes())

    def test_program_is_static(self):
        machine, timestamp = pe_facts(self.program)
        self.assertEqual(machine, IMAGE_FILE_MACHINE_AMD64)
        # The link time would differ between any two builds: the header holds none, or the
        # release time where the linker takes SOURCE_DATE_EPOCH (as Debian's does).
        epoch = expected_epoch()
        self.assertIn(timestamp, {0, epoch} if epoch is not None else {0, timestamp})
        self.assertNotIn(str(SOURCE_DIR).encode(), self.program)
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if not objdump:
            self.skipTest("x86_64-w64-mingw32-objdump is missing: install mingw-w64")
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "kestrola.exe"
            path.write_bytes(self.program)
            headers = checked([objdump, "-p", path]).stdout.decode()
        imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", headers)}
        self.assertEqual(imports & toolchain_dlls(), set())
        # Only the system's kernel, C runtime and random number generator: a start loads nothing
        # of the window system, the CryptoAPI or its providers (as libssp's canary seed would).
        self.assertEqual(imports, {"kernel32.dll", "msvcrt.dll", "bcrypt.dll"})

    @unittest.skipIf(WINE_MISSING, WINE_MISSING)
    def test_converts_like_native_under_wine(self):
        with tempfile.TemporaryDirectory() as folder, wine_prefix() as self.wine_prefix:
            self.program_path = Path(folder) / "kestrola.exe"
            self.program_path.write_bytes(self.program)
            # Inputs whose outcome does not depend on the system's error texts or path syntax.
            cases = [c for c in write_inputs(folder) if c != ["missing.inv"]]
            self.check_converts_like_native(folder, cases)

    def run_program(self, args, folder):
        return outcome(
            run(
                [WINE_LAUNCHER, "run", self.wine_prefix, self.program_path, *args],
                cwd=folder,
                env=WINE_ENVIRONMENT,
            )
        )


for _target in targets_of("zip", "pe"):
    add_test_class(
        globals(), class_name(_target), _target, WindowsZip, ConvertsLikeNative, unittest.TestCase
    )


# --- Debian package -----------------------------------------------------------------------------

# Debian's layout: a compressed manual page, the licence as the copyright file, the change log in
# Debian's format, and the reasons for the lintian overrides. Anything else is a stray file.
PACKAGE_FILES = {
    "usr/bin/kestrola",
    "usr/share/man/man1/kestrola.1.gz",
    "usr/share/doc/kestrola/copyright",
    "usr/share/doc/kestrola/changelog.gz",
    "usr/share/lintian/overrides/kestrola",
}


@unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is missing")
class DebianPackage:
    """A deb target's package. The class that mixes it in names its `target`."""

    target: release_targets.Target

    @classmethod
    def setUpClass(cls):
        cls.deb = artifact(cls.target.archive(VERSION))
        cls.root = Path(tempfile.mkdtemp(prefix="kestrola-deb-"))
        checked(["dpkg-deb", "-x", cls.deb, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def field(self, name):
        return checked(["dpkg-deb", "-f", self.deb, name]).stdout.decode().strip()

    def test_members_carry_the_release_time_and_fixed_owners_and_modes(self):
        # (That the builder's umask and folders do not reach the bytes, ReproducibleTest shows.)
        members = ar_members(self.deb)
        self.assertEqual([name for name, _, _ in members][0], "debian-binary")
        epoch = expected_epoch()
        for name, mtime, data in members:
            if epoch is not None:
                self.assertEqual(mtime, epoch, name)
            if name.startswith(("control.tar", "data.tar")):
                with tarfile.open(fileobj=io.BytesIO(data)) as tar:
                    for entry in tar:
                        where = f"{name}: {entry.name}"
                        if epoch is not None:
                            self.assertEqual(entry.mtime, epoch, where)
                        self.assertEqual((entry.uid, entry.gid), (0, 0), where)
                        if entry.isdir():
                            self.assertEqual(entry.mode, 0o755, where)

    @unittest.skipUnless(shutil.which("lintian"), "lintian is missing: install lintian")
    def test_lintian_reports_no_error_or_warning(self):
        proc = run(
            ["lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", self.deb]
        )
        report = proc.stdout.decode()
        self.assertEqual(proc.returncode, 0, report + proc.stderr.decode())
        self.assertEqual(re.findall(r"^[EW]: .*", report, re.M), [])
        # Debian's hardening flags reached the compiler and the linker (an override says why one
        # tag does not apply).
        self.assertEqual(re.findall(r"^.*hardening-.*", report, re.M), [])

    def test_files_follow_debian_policy(self):
        files = {
            p.relative_to(self.root).as_posix() for p in self.root.rglob("*") if not p.is_dir()
        }
        self.assertEqual(files, PACKAGE_FILES)
        man = (self.root / "usr/share/man/man1/kestrola.1.gz").read_bytes()
        self.assertEqual(gzip.decompress(man), MAN_PAGE.read_bytes())
        doc = self.root / "usr/share/doc/kestrola"
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes())
        self.assertTrue(changelog.startswith(f"kestrola ({VERSION}) ".encode()), changelog[:80])
        self.assertRegex(changelog.decode(), r"\n -- [^<>]+ <[^<>@\s]+@[^<>@\s]+>  \w{3}, \d")
        copyright_text = (doc / "copyright").read_text()
        self.assertTrue(
            copyright_text.startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            )
        )
        # Every line of the licence's terms, as the copyright file's indented licence text.
        licence = (SOURCE_DIR / "LICENSE").read_text()
        terms = licence[licence.index("\n", licence.index("Copyright (c)")) :].strip("\n")
        self.assertIn(
            "\n".join(f" {line}" if line else " ." for line in terms.splitlines()), copyright_text
        )
        # An override hides a finding: each must say why, in a comment right above it.
        overrides = (self.root / "usr/share/lintian/overrides/kestrola").read_text().splitlines()
        for i, line in enumerate(overrides):
            if line and not line.startswith("#"):
                self.assertTrue(i > 0 and overrides[i - 1].startswith("# "), line)

    def test_links_zlib_from_the_system_with_hardening(self):
        program = self.root / "usr/bin/kestrola"
        dynamic = checked(["readelf", "--wide", "--dynamic", program]).stdout.decode()
        self.assertIn("Shared library: [libz.so.1]", dynamic)
        self.assertIn("zlib1g", re.findall(r"(?:^|,)\s*([\w.+-]+)", self.field("Depends")))
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\)\s+Flags: .*\bNOW\b")
        segments = checked(["readelf", "--wide", "--program-headers", program]).stdout.decode()
        self.assertIn("GNU_RELRO", segments)
        # Debian's compiler protects the stack only when told to: a sign that its flags were used.
        symbols = checked(["readelf", "--wide", "--dyn-syms", program]).stdout.decode()
        self.assertIn("__stack_chk_fail", symbols)
        self.assertNotIn(str(SOURCE_DIR).encode(), program.read_bytes())

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "kestrola")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertIn(self.field("Section"), ("vcs", "devel"))
        arch = checked(["dpkg", "--print-architecture"]).stdout.decode().strip()
        self.assertEqual(self.field("Architecture"), arch)
        # Only dpkg-shlibdeps, reading the binary's needed libraries, puts these here.
        depends = set(re.findall(r"(?:^|,)\s*([\w.+-]+)", self.field("Depends")))
        self.assertLessEqual({"libc6", "zlib1g"}, depends)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+\.[a-z]+>$")
        self.assertNotRegex(self.field("Description"), r"^(?i:a|an|the) ")

    def test_converts_like_native(self):
        with tempfile.TemporaryDirectory() as folder:
            self.check_converts_like_native(folder)

    @unittest.skipUnless(shutil.which("man"), "man is missing: install man-db")
    def test_man_finds_the_compressed_page(self):
        env = {
            **os.environ,
            "MANPATH": str(self.root / "usr/share/man"),
            "MANPAGER": "cat",
            "MANWIDTH": "80",
            "LC_ALL": "C.UTF-8",
        }
        page = checked(["man", "--warnings", "kestrola"], env=env)
        self.assertEqual(page.stderr, b"")
        self.assertIn("kestrola - a git textconv utility", page.stdout.decode())

    def run_program(self, args, folder):
        return outcome(
            run([self.root / "usr/bin/kestrola", *args], cwd=folder, env={"LC_ALL": "C"})
        )

    def test_package_build_fails_without_dpkg_shlibdeps(self):
        # Without it CPack would write a package with no Depends at all, which apt installs where
        # zlib or the C++ library is missing, and say so only in passing.
        if not WORK_DIR:
            self.skipTest("no work folder: run through ctest, or pass --work-dir")
        config = WORK_DIR / self.target.name / "CPackConfig.cmake"
        # The package's build as on a system without dpkg-dev, in a mount namespace of its own.
        namespace = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
        without = [*namespace, SOURCE_DIR / "tests" / "dist" / "without_program.sh"]
        probe = run([*without, "dpkg-shlibdeps", "sh", "-c", "! command -v dpkg-shlibdeps"])
        if probe.returncode != 0:
            self.skipTest(f"cannot hide a program here: {probe.stderr.decode().strip()}")
        with tempfile.TemporaryDirectory() as folder:
            proc = run(
                [*without, "dpkg-shlibdeps", "cpack", "--config", config, "-G", "DEB"]
                + ["-B", folder]
            )
            report = proc.stdout.decode() + proc.stderr.decode()
            self.assertNotEqual(proc.returncode, 0, report)
            self.assertIn("dpkg-shlibdeps is missing: install dpkg-dev", report)
            self.assertEqual(sorted(Path(folder).rglob("*.deb")), [], report)


for _target in targets_of("deb"):
    add_test_class(
        globals(),
        class_name(_target, "PackageTest"),
        _target,
        DebianPackage,
        ConvertsLikeNative,
        unittest.TestCase,
    )


def ar_members(path):
    """(name, mtime, data) of each member of a Debian package's ar archive."""
    data = Path(path).read_bytes()
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError(f"{path} is not an ar archive")
    pos, members = 8, []
    while pos < len(data):
        header = data[pos : pos + 60]
        name, mtime, size = header[:16].strip(), int(header[16:28]), int(header[48:58])
        members.append((name.decode().rstrip("/"), mtime, data[pos + 60 : pos + 60 + size]))
        pos += 60 + size + (size & 1)
    return members


# --- What README.md says of them ---------------------------------------------------------------


class ReleaseFilesDocumentTest(unittest.TestCase):
    """README.md's "Release files" table, which says what each file is for, names every target's
    files (every system's), with VERSION for the version: a release changes no line of it."""

    def setUp(self):
        self.text = (SOURCE_DIR / "README.md").read_text(encoding="utf-8")

    def test_table_names_each_release_file_once(self):
        section = self.text[self.text.index("\n### Release files\n") :]
        rows = re.findall(r"^\| (`.*?) \|", section[: section.index("\n## ")], re.M)
        patterns = [name for row in rows for name in re.findall(r"`([^`]+)`", row)]
        files = release_targets.files("all", "VERSION")
        for name in files:
            with self.subTest(file=name):
                self.assertEqual(len([p for p in patterns if fnmatch.fnmatchcase(name, p)]), 1)
        for pattern in patterns:
            with self.subTest(pattern=pattern):
                self.assertTrue(any(fnmatch.fnmatchcase(name, pattern) for name in files))

    def test_version_is_written_nowhere(self):
        self.assertNotIn(VERSION, self.text, "write VERSION, or a pattern, for the version")


# --- The source tree ---------------------------------------------------------------------------


def source_files():
    """The files of the source tree: what git tracks or would track, or, outside a git checkout,
    everything but build folders."""
    proc = run(
        ["git", "-C", SOURCE_DIR, "ls-files", "-z", "--cached", "--others", "--exclude-standard"]
    )
    if proc.returncode == 0:
        return [Path(p) for p in proc.stdout.decode().split("\0") if p]
    return [
        p.relative_to(SOURCE_DIR)
        for p in SOURCE_DIR.rglob("*")
        if p.is_file() and not p.relative_to(SOURCE_DIR).parts[0].startswith("build")
    ]


# The exit status of a run in which nothing failed but something was skipped, as the end-to-end
# tests' (tests/e2e/e2e_support.py).
SKIP_STATUS = 77


def main(module="__main__"):
    """Runs the tests of `module` (every class, or those named after the options)."""
    global BINARY, DIST_DIR, WORK_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, type=Path)
    parser.add_argument("--dist-dir", required=True, type=Path)
    parser.add_argument("--work-dir", type=Path)
    args, rest = parser.parse_known_args()
    BINARY, DIST_DIR = args.binary.resolve(), args.dist_dir.resolve()
    WORK_DIR = args.work_dir.resolve() if args.work_dir else None
    program = unittest.main(module=module, argv=[sys.argv[0]] + rest, verbosity=2, exit=False)
    result = program.result
    if not result.wasSuccessful() or result.testsRun == 0:
        sys.exit(1)
    if result.skipped:
        # ctest reports the script as skipped (SKIP_RETURN_CODE), not as passed, and says why.
        print("SKIPPED, of the %d tests here:" % result.testsRun, file=sys.stderr)
        for test, reason in result.skipped:
            print("  %s: %s" % (test.id(), reason), file=sys.stderr)
        sys.exit(SKIP_STATUS)
    sys.exit(0)


if __name__ == "__main__":
    main(module=__name__)
