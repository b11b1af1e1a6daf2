#!/usr/bin/env python3
"""Checks the Python packages that packaging/dist.sh makes (`cmake --workflow --preset dist`) as
pip and pipx install them, with no network:

- each wheel holds its platform's static program, the very bytes of the release archive's, among
  its scripts, the manual page among its data, the licence and the Python package that runs and
  finds the program, with metadata (the description written for the package index) and tags that
  the package index and pip accept (`twine check --strict` too), and a RECORD that lists every
  file;
- pip picks each wheel for the systems it is tagged for (glibc and musl alike on Linux);
- installed into a fresh virtual environment, the program on the environment's PATH is the static
  program itself, no Python wrapper, and converts byte for byte what the native build converts;
  `python -m kestrola` gives what the program gives, and kestrola.find_kestrola_bin() names it;
  `pip uninstall` removes every file; pipx does the same where it can work offline;
- the Windows wheel's finder names its kestrola.exe in the layouts of Windows' install schemes;
- the arm64 wheel's program does so under qemu, the Windows wheel's kestrola.exe under Wine;
- on a Mac, the universal2 wheel likewise (the checks are those of the targets this system builds,
  packaging/release_targets.py, one test class per target made from the checks of its kind);
- the sdist holds the source tree, and pip builds and installs it through the project's CMake build
  with the system's scikit-build-core, giving a program that converts as the native build does.

Run as `python3 wheel_test.py --binary <native build>/kestrola --dist-dir <folder of the release
files>`, optionally followed by unittest's arguments (test class names)."""

import base64
import csv
import email.parser
import hashlib
import io
import os
import shutil
import stat
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

# The release files' names, the inputs, the native build's outcomes and the emulators come from
# the checks of the other release files.
import dist_test as dist

VERSION = dist.VERSION
NAME_VERSION = f"kestrola-{VERSION}"
DATA = f"{NAME_VERSION}.data"
DIST_INFO = f"{NAME_VERSION}.dist-info"
# The wheels this system makes, by their targets' names (packaging/release_targets.py), and the
# sdist if it makes one.
WHEEL_TARGETS = {t.name: t for t in dist.TARGETS if t.wheel}
WHEELS = {name: t.wheel_file(VERSION) for name, t in WHEEL_TARGETS.items()}
SDISTS = [t.archive(VERSION) for t in dist.targets_of("sdist")]
# Each wheel's program, and where the release archive of its target holds the same program.
PROGRAMS = {
    name: (
        dist.program_name(t),
        t.archive(VERSION),
        f"{dist.archive_folder(t)}/{dist.program_name(t)}",
    )
    for name, t in WHEEL_TARGETS.items()
}
# The Python package beside the program (packaging/python/kestrola), by its names in a wheel.
PACKAGE_FILES = ["kestrola/__init__.py", "kestrola/__main__.py"]
DESCRIPTION = dist.SOURCE_DIR / "packaging" / "python" / "description.md"
FINDER = "import kestrola; print(kestrola.find_kestrola_bin())"
# Every pip command: no configuration or environment of the caller's, no talk of upgrades. Those
# that fetch packages: from the given files only, offline.
PIP_OPTIONS = ["--isolated", "--disable-pip-version-check"]
OFFLINE = ["--no-cache-dir", "--no-index"]
# Core metadata every package of the release carries alike, wheel or sdist.
SHARED_FIELDS = [
    "Name",
    "Version",
    "Summary",
    "License",
    "Classifier",
    "Project-URL",
    "Author-Email",
]


def packaging_python():
    """The Python that has scikit-build-core: this one, or the system's own where another python3
    comes first on the PATH (pyenv, a virtual environment); None when neither has it."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if Path(candidate).exists():
            if dist.run([candidate, "-c", "import scikit_build_core.build"]).returncode == 0:
                return candidate
    return None


PYTHON = packaging_python()


def wheel_path(key):
    return dist.artifact(WHEELS[key])


def picked_wheel(platform_args, folder):
    """What `pip download kestrola` takes from the release files for a system (this one when
    `platform_args` is empty): (pip's status, the names of the files it took)."""
    proc = pip(
        PYTHON or sys.executable,
        "download",
        "--find-links",
        dist.DIST_DIR,
        "--only-binary=:all:",
        "--no-deps",
        "--dest",
        folder,
        *platform_args,
        f"kestrola=={VERSION}",
        check=False,
    )
    return proc, sorted(os.listdir(folder))


def native_target():
    """The name of the target whose wheel pip installs on this system."""
    with tempfile.TemporaryDirectory() as folder:
        proc, picked = picked_wheel([], folder)
    by_file = {file: name for name, file in WHEELS.items()}
    if proc.returncode != 0 or len(picked) != 1 or picked[0] not in by_file:
        raise AssertionError(f"pip takes no wheel of this release here: {picked}")
    return by_file[picked[0]]


def pip(python, command, *args, check=True, **kwargs):
    """Runs the pip `command` of `python`, offline, isolated from the caller's pip configuration;
    with `check`, fails unless it succeeds."""
    offline = OFFLINE if command in ("install", "download") else []
    argv = [python, "-m", "pip", command, *PIP_OPTIONS, *offline, *args]
    return (dist.checked if check else dist.run)(argv, **kwargs)


def fresh_environment(folder, system_site_packages=False):
    """A new virtual environment in `folder`, with pip; returns its Python."""
    python = PYTHON or sys.executable
    options = ["--system-site-packages"] if system_site_packages else []
    dist.checked([python, "-m", "venv", *options, folder])
    return Path(folder) / "bin" / "python"


def read_metadata(data):
    return email.parser.BytesParser().parsebytes(data)


def shared_fields(message):
    return {field: message.get_all(field) for field in SHARED_FIELDS}


def dos_time(epoch):
    """The time a zip entry made at `epoch` shows: DOS times count seconds in twos."""
    return time.gmtime(epoch - epoch % 2)[:6]


def native_help_summary():
    return dist.checked([dist.BINARY, "--help"], env={"LC_ALL": "C"}).stdout.decode().split("\n")[0]


# --- The wheels as files -----------------------------------------------------------------------


class WheelFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wheels = {}
        for key in WHEELS:
            with zipfile.ZipFile(wheel_path(key)) as archive:
                cls.wheels[key] = (
                    archive.infolist(),
                    {i.filename: archive.read(i) for i in archive.infolist()},
                )

    def test_each_holds_its_archive_program_the_manual_page_and_the_licence(self):
        epoch = dist.expected_epoch()
        for key, (infos, contents) in self.wheels.items():
            program, archive, member = PROGRAMS[key]
            with self.subTest(wheel=key):
                scripts = f"{DATA}/scripts/{program}"
                self.assertEqual(
                    sorted(contents),
                    sorted(
                        [
                            scripts,
                            f"{DATA}/data/share/man/man1/kestrola.1",
                            f"{DIST_INFO}/licenses/LICENSE",
                            f"{DIST_INFO}/METADATA",
                            f"{DIST_INFO}/WHEEL",
                            f"{DIST_INFO}/RECORD",
                            *PACKAGE_FILES,
                        ]
                    ),
                )
                self.assertEqual(contents[scripts], archive_member(archive, member))
                # The package that runs and finds the program; no entry point stands in for it.
                for name in PACKAGE_FILES:
                    self.assertEqual(
                        contents[name],
                        (dist.SOURCE_DIR / "packaging" / "python" / name).read_bytes(),
                    )
                self.assertEqual(
                    contents[f"{DATA}/data/share/man/man1/kestrola.1"], dist.MAN_PAGE.read_bytes()
                )
                self.assertEqual(
                    contents[f"{DIST_INFO}/licenses/LICENSE"],
                    (dist.SOURCE_DIR / "LICENSE").read_bytes(),
                )
                for info in infos:
                    mode = info.external_attr >> 16
                    # pip gives an installed file the mode it has in the wheel.
                    self.assertEqual(bool(mode & 0o111), info.filename == scripts, info.filename)
                    if epoch is not None:
                        self.assertEqual(info.date_time, dos_time(epoch), info.filename)

    def test_record_lists_every_file_with_its_digest_and_size(self):
        for key, (_, contents) in self.wheels.items():
            with self.subTest(wheel=key):
                rows = list(csv.reader(io.StringIO(contents[f"{DIST_INFO}/RECORD"].decode())))
                self.assertEqual(sorted(row[0] for row in rows), sorted(contents))
                for path, digest, size in rows:
                    if path == f"{DIST_INFO}/RECORD":
                        self.assertEqual((digest, size), ("", ""))
                        continue
                    data = contents[path]
                    sha256 = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                    self.assertEqual(digest, "sha256=" + sha256.decode(), path)
                    self.assertEqual(int(size), len(data), path)

    def test_tags_match_the_file_name_and_no_python_is_needed(self):
        for key, (_, contents) in self.wheels.items():
            with self.subTest(wheel=key):
                wheel = read_metadata(contents[f"{DIST_INFO}/WHEEL"])
                # name-version-python-abi-platforms.whl; each part may hold several, with dots.
                python, abi, platforms = WHEELS[key][: -len(".whl")].split("-")[2:]
                self.assertEqual((python, abi), ("py3", "none"))
                self.assertEqual(
                    sorted(wheel.get_all("Tag")),
                    sorted(f"py3-none-{platform}" for platform in platforms.split(".")),
                )
                self.assertEqual(wheel["Wheel-Version"], "1.0")
                self.assertEqual(wheel["Root-Is-Purelib"], "false")

    def test_metadata(self):
        fields = {}
        for key, (_, contents) in self.wheels.items():
            with self.subTest(wheel=key):
                metadata = read_metadata(contents[f"{DIST_INFO}/METADATA"])
                fields[key] = shared_fields(metadata)
                self.assertEqual(metadata["Name"], "kestrola")
                self.assertEqual(metadata["Version"], VERSION)
                # The program's own description, as its help starts.
                self.assertEqual(metadata["Summary"], native_help_summary())
                self.assertEqual(metadata["License"], "MIT")
                classifiers = metadata.get_all("Classifier")
                for classifier in [
                    "License :: OSI Approved :: MIT License",
                    "Environment :: Console",
                    "Topic :: Documentation :: Sphinx",
                    "Topic :: Software Development :: Version Control :: Git",
                ]:
                    self.assertIn(classifier, classifiers)
                self.assertTrue(metadata.get_all("Project-URL"))
                # Nothing of Python runs, so none is asked for: no dependency, any Python.
                self.assertIsNone(metadata.get_all("Requires-Dist"))
                self.assertIsNone(metadata["Requires-Python"])
                # The systems the release's wheels are for, and no more.
                self.assertEqual(
                    [c for c in classifiers if c.startswith("Operating System ::")],
                    [
                        "Operating System :: MacOS",
                        "Operating System :: Microsoft :: Windows",
                        "Operating System :: POSIX :: Linux",
                    ],
                )
                # The page written for the package index, not the README with its relative links.
                self.assertEqual(metadata["Description-Content-Type"], "text/markdown")
                self.assertEqual(metadata.get_payload(decode=True), DESCRIPTION.read_bytes())
        self.assertEqual(len({repr(f) for f in fields.values()}), 1, fields)

    @unittest.skipUnless(shutil.which("twine"), "twine is missing: install twine")
    def test_twine_check_strict_passes(self):
        for name in [*WHEELS.values(), *SDISTS]:
            with self.subTest(package=name):
                proc = dist.run(["twine", "check", "--strict", dist.artifact(name)])
                self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())


def archive_member(archive, member):
    path = dist.artifact(archive)
    if archive.endswith(".zip"):
        with zipfile.ZipFile(path) as zipped:
            return zipped.read(member)
    with tarfile.open(path) as tar:
        return tar.extractfile(member).read()


# --- Which wheel pip picks ---------------------------------------------------------------------


class PlatformChoiceTest(unittest.TestCase):
    def test_pip_picks_the_wheel_of_each_platform(self):
        # (a platform tag some pip reports for its system, the target whose wheel it must pick, or
        # None); beside them, each tag a wheel is tagged with. A target this system does not build
        # has no wheel among the release files here: pip must pick nothing for its systems.
        cases = [
            ("manylinux_2_17_x86_64", "x86_64-linux"),  # CentOS 7, and every later glibc system
            ("manylinux2014_x86_64", "x86_64-linux"),  # the same, as pip before 20.3 names it
            ("manylinux_2_36_x86_64", "x86_64-linux"),  # Debian 12
            ("musllinux_1_2_x86_64", "x86_64-linux"),  # Alpine
            ("manylinux_2_17_aarch64", "aarch64-linux"),
            ("musllinux_1_1_aarch64", "aarch64-linux"),
            ("win_amd64", "x86_64-windows"),
            ("macosx_11_0_arm64", "universal2-macos"),  # Apple silicon's first macOS
            ("macosx_14_0_x86_64", "universal2-macos"),  # an Intel Mac
            ("macosx_10_15_x86_64", None),  # older than the program's oldest macOS
            ("linux_x86_64", None),  # a bare tag promises no C library: the index refuses it
        ]
        cases += [(tag, name) for name, t in WHEEL_TARGETS.items() for tag in t.wheel]
        for platform, key in cases:
            key = key if key in WHEELS else None
            with self.subTest(platform=platform), tempfile.TemporaryDirectory() as folder:
                # pip lists a system's tags from its newest C library down: a newer glibc or musl
                # also matches the wheel's older tags.
                proc, picked = picked_wheel(platform_options(platform), folder)
                if key is None:
                    self.assertNotEqual(proc.returncode, 0, picked)
                    self.assertEqual(picked, [])
                else:
                    self.assertEqual(proc.returncode, 0, proc.stderr.decode())
                    self.assertEqual(picked, [WHEELS[key]])


def platform_options(platform):
    """pip's --platform options for a system whose newest tag is `platform`: for a glibc or musl
    system the older releases' tags too, as pip lists them on such a system."""
    family, _, rest = platform.partition("_")
    if family not in ("manylinux", "musllinux") or not rest[0].isdigit():
        return ["--platform", platform]
    major, minor, arch = rest.split("_", 2)
    tags = [f"{family}_{major}_{m}_{arch}" for m in range(int(minor), -1, -1)]
    return [option for tag in tags for option in ("--platform", tag)]


# --- Installed with pip into a virtual environment ---------------------------------------------


class PipInstallTest(dist.ConvertsLikeNative, unittest.TestCase):
    """The wheel of this system, as `pip install kestrola` installs it here."""

    @classmethod
    def setUpClass(cls):
        cls.target = native_target()
        cls.folder = Path(tempfile.mkdtemp(prefix="kestrola-wheel-"))
        cls.python = fresh_environment(cls.folder / "env")
        cls.bin = cls.folder / "env" / "bin"
        cls.install()

    @classmethod
    def install(cls):
        # By name, among every release file, as from the package index: pip must take the wheel.
        pip(cls.python, "install", "--only-binary=:all:", "--find-links", dist.DIST_DIR, "kestrola")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def installed_files(self):
        site_packages = sorted((self.folder / "env").glob("lib*/python3*/site-packages"))
        return [
            self.bin / "kestrola",
            self.folder / "env" / "share" / "man" / "man1" / "kestrola.1",
            *(site_packages[0] / name for name in PACKAGE_FILES),
        ]

    def test_python_m_kestrola_gives_what_the_program_gives(self):
        # The environment is not active: its bin/ is on no PATH.
        env = {"LC_ALL": "C", "PATH": os.defpath}
        with tempfile.TemporaryDirectory() as folder:
            cases = dist.write_inputs(folder) + [["--help"], [], ["--frobnicate"]]
            statuses = set()
            for args in cases:
                with self.subTest(args=args):
                    program = dist.run([self.bin / "kestrola", *args], cwd=folder, env=env)
                    module = dist.run([self.python, "-m", "kestrola", *args], cwd=folder, env=env)
                    self.assertEqual(dist.outcome(module), dist.outcome(program))
                    statuses.add(program.returncode)
            self.assertEqual(statuses, {0, 1, 2})

    def test_finder_names_the_environments_program(self):
        proc = dist.checked([self.python, "-c", FINDER], env={"PATH": os.defpath})
        self.assertEqual(proc.stdout.decode(), f"{self.bin / 'kestrola'}\n")
        # Still the native program itself, which git starts with no Python.
        self.assertEqual(
            (self.bin / "kestrola").read_bytes(), archive_member(*PROGRAMS[self.target][1:])
        )

    def test_program_on_the_path_is_the_archive_program_itself(self):
        program = self.bin / "kestrola"
        self.assertTrue(stat.S_ISREG(program.lstat().st_mode))
        data = program.read_bytes()
        _, archive, member = PROGRAMS[self.target]
        self.assertEqual(data, archive_member(archive, member))
        # No script that starts Python first: the program, started directly (on Linux with no
        # dynamic loader either).
        executable_format = WHEEL_TARGETS[self.target].program[0]
        if executable_format == "elf":
            machine, segments, _, _ = dist.elf_facts(data)
            self.assertEqual(machine, dist.ELF_MACHINES[dist.MACHINE])
            self.assertNotIn(dist.PT_INTERP, segments)
        else:
            self.assertEqual(executable_format, "mach-o")
            self.assertIn(dist.MACHINE.replace("aarch64", "arm64"), dist.macho_facts(data))
        by_name = dist.run(["kestrola", "--version"], env={"PATH": str(self.bin), "LC_ALL": "C"})
        self.assertEqual(dist.outcome(by_name), (0, f"kestrola {VERSION}\n".encode(), b""))

    def test_manual_page_is_in_the_environment(self):
        self.assertEqual(self.installed_files()[1].read_bytes(), dist.MAN_PAGE.read_bytes())

    def test_converts_like_native(self):
        with tempfile.TemporaryDirectory() as folder:
            self.check_converts_like_native(folder)

    def run_program(self, args, folder):
        return dist.outcome(
            dist.run([self.bin / "kestrola", *args], cwd=folder, env={"LC_ALL": "C"})
        )

    def test_uninstall_removes_every_file(self):
        pip(self.python, "uninstall", "--yes", "kestrola")
        try:
            for path in self.installed_files():
                self.assertFalse(path.exists(), path)
            self.assertNotEqual(pip(self.python, "show", "kestrola", check=False).returncode, 0)
        finally:
            # The other tests share the environment.
            self.install()


@unittest.skipUnless(shutil.which("pipx"), "pipx is missing: install pipx")
class PipxInstallTest(dist.ConvertsLikeNative, unittest.TestCase):
    """The wheel of this system, as `pipx install` installs it: an environment of its own, and a
    link to the program in pipx's folder on the PATH."""

    def test_install_convert_uninstall(self):
        target = native_target()
        with tempfile.TemporaryDirectory() as folder:
            # Without an index pipx cannot bring its shared pip up to date; it says so and goes on.
            env = {
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "HOME": folder,
                "PIPX_HOME": f"{folder}/pipx",
                "PIPX_BIN_DIR": f"{folder}/bin",
                "PIP_NO_INDEX": "1",
                "PIP_CONFIG_FILE": os.devnull,
            }
            dist.checked(
                [
                    "pipx",
                    "install",
                    "--pip-args=--no-index --only-binary=:all:",
                    wheel_path(target),
                ],
                env=env,
            )
            self.program = Path(folder) / "bin" / "kestrola"
            self.assertEqual(
                self.program.resolve().read_bytes(), archive_member(*PROGRAMS[target][1:])
            )
            (Path(folder) / "inputs").mkdir()
            self.check_converts_like_native(Path(folder) / "inputs")
            dist.checked(["pipx", "uninstall", "kestrola"], env=env)
            self.assertFalse(self.program.exists() or self.program.is_symlink())
            self.assertEqual(os.listdir(Path(folder) / "pipx" / "venvs"), [])

    def run_program(self, args, folder):
        return dist.outcome(dist.run([self.program, *args], cwd=folder, env={"LC_ALL": "C"}))


# --- The other platforms' wheels, as pip installs them for their systems -----------------------


def install_for_platform(key, platform, folder):
    """Installs the wheel of `key` into `folder` as pip would on a system of `platform`; returns
    the installed program."""
    pip(
        PYTHON or sys.executable,
        "install",
        "--target",
        folder,
        "--platform",
        platform,
        "--only-binary=:all:",
        "--find-links",
        dist.DIST_DIR,
        "kestrola",
    )
    program = Path(folder) / "bin" / PROGRAMS[key][0]
    if not program.is_file():
        raise AssertionError(f"pip installed no {program}: {sorted(os.listdir(folder))}")
    return program


class EmulatedWheel:
    """The wheel of a Linux target for another machine, installed as pip installs it for each of
    its platform tags, its program run under emulation with no C library to load. The class that
    mixes it in names its `target`."""

    def test_converts_like_native_under_emulation(self):
        if not shutil.which(self.emulator):
            self.skipTest(f"{self.emulator} is missing: install qemu-user")
        for platform in self.target.wheel:
            with self.subTest(platform=platform), tempfile.TemporaryDirectory() as folder:
                folder = Path(folder)
                self.program_path = install_for_platform(self.target.name, platform, folder / "env")
                self.assertEqual(
                    self.program_path.read_bytes(),
                    archive_member(*PROGRAMS[self.target.name][1:]),
                )
                # The emulator looks for a dynamic loader and libraries below an empty folder: a
                # program that needed any would fail to start.
                (folder / "empty").mkdir()
                (folder / "inputs").mkdir()
                self.emulator_env = {"LC_ALL": "C", "QEMU_LD_PREFIX": str(folder / "empty")}
                self.check_converts_like_native(folder / "inputs")


class WindowsWheel:
    """A Windows target's wheel: its kestrola.exe is the zip's, and runs under Wine as the zip's
    does, from self.program in a prefix of its own."""

    test_converts_like_native_under_wine = dist.WindowsZip.test_converts_like_native_under_wine
    run_program = dist.WindowsZip.run_program

    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as folder:
            cls.program = install_for_platform(
                cls.target.name, cls.target.wheel[0], folder
            ).read_bytes()

    def test_program_is_the_zip_program(self):
        self.assertEqual(self.program, archive_member(*PROGRAMS[self.target.name][1:]))


class WindowsFinder:
    """A Windows wheel's finder, run here with the install schemes of Windows on the layouts its
    installers make: a virtual environment's or Python's own folder, --user's (%APPDATA%\\Python),
    and --target's, which pip makes here from the wheel itself."""

    def find(self, site_folder):
        """What the package in `site_folder`, the wheel's own, finds as it would on Windows."""
        code = """import sys
site = sys.argv[1]
sys.path.insert(0, site)
import kestrola
assert kestrola.__file__.startswith(site), kestrola.__file__
windows = kestrola._install_layouts(kestrola._scheme_names("nt"), {"py_version_nodot_plat": "311"})
print(kestrola._find_program(site, windows, "kestrola.exe"))
"""
        proc = dist.checked([PYTHON or sys.executable, "-S", "-c", code, site_folder])
        return Path(proc.stdout.decode().rstrip("\n"))

    def test_unpacked_layouts(self):
        cases = [
            ("virtual environment", "env/Lib/site-packages", "env/Scripts"),
            (
                "pip --user",
                "Roaming/Python/Python311/site-packages",
                "Roaming/Python/Python311/Scripts",
            ),
        ]
        with zipfile.ZipFile(wheel_path(self.target.name)) as wheel:
            for what, packages, scripts in cases:
                with self.subTest(layout=what), tempfile.TemporaryDirectory() as root:
                    packages, scripts = Path(root) / packages, Path(root) / scripts
                    for name in PACKAGE_FILES:
                        (packages / name).parent.mkdir(parents=True, exist_ok=True)
                        (packages / name).write_bytes(wheel.read(name))
                    scripts.mkdir(parents=True)
                    (scripts / "kestrola.exe").write_bytes(
                        wheel.read(f"{DATA}/scripts/kestrola.exe")
                    )
                    found = self.find(packages)
                    self.assertEqual(found, scripts / "kestrola.exe")
                    self.assertEqual(
                        found.read_bytes(), archive_member(*PROGRAMS[self.target.name][1:])
                    )

    def test_pip_target_layout(self):
        with tempfile.TemporaryDirectory() as folder:
            program = install_for_platform(self.target.name, self.target.wheel[0], folder)
            self.assertEqual(self.find(folder), program)


for _target in WHEEL_TARGETS.values():
    if _target.program[0] == "elf" and _target.program[1] != dist.MACHINE:
        dist.add_test_class(
            globals(),
            dist.class_name(_target, "WheelTest"),
            _target,
            EmulatedWheel,
            dist.emulated(_target.program[1]),
            dist.ConvertsLikeNative,
            unittest.TestCase,
        )
    elif _target.program[0] == "pe":
        dist.add_test_class(
            globals(),
            dist.class_name(_target, "WheelTest"),
            _target,
            WindowsWheel,
            dist.ConvertsLikeNative,
            unittest.TestCase,
        )
        dist.add_test_class(
            globals(),
            dist.class_name(_target, "FinderTest"),
            _target,
            WindowsFinder,
            unittest.TestCase,
        )


# --- The sdist ---------------------------------------------------------------------------------


class Sdist:
    """The sdist target's package. The class that mixes it in names its `target`."""

    @classmethod
    def setUpClass(cls):
        with tarfile.open(dist.artifact(cls.target.archive(VERSION))) as tar:
            cls.members = tar.getmembers()
            cls.pkg_info = tar.extractfile(f"{NAME_VERSION}/PKG-INFO").read()

    def test_holds_the_source_tree(self):
        files = sorted(m.name for m in self.members if m.isfile())
        expected = [
            f"{NAME_VERSION}/{p.as_posix()}"
            for p in dist.source_files()
            if (dist.SOURCE_DIR / p).is_file()
        ]
        self.assertEqual(files, sorted(expected + [f"{NAME_VERSION}/PKG-INFO"]))
        epoch = dist.expected_epoch()
        for member in self.members:
            with self.subTest(member=member.name):
                self.assertEqual(
                    (member.uid, member.gid, member.uname, member.gname), (0, 0, "", "")
                )
                if epoch is not None:
                    self.assertEqual(member.mtime, epoch)

    def test_metadata_is_the_wheels(self):
        with zipfile.ZipFile(wheel_path(next(iter(WHEELS)))) as archive:
            wheel = read_metadata(archive.read(f"{DIST_INFO}/METADATA"))
        self.assertEqual(shared_fields(read_metadata(self.pkg_info)), shared_fields(wheel))

    @unittest.skipUnless(PYTHON, "scikit-build-core is missing: install python3-scikit-build-core")
    def test_pip_builds_it_with_cmake_and_the_program_converts_like_native(self):
        with tempfile.TemporaryDirectory(prefix="kestrola-sdist-") as folder:
            python = fresh_environment(Path(folder) / "env", system_site_packages=True)
            pip(
                python,
                "install",
                "--no-build-isolation",
                dist.artifact(self.target.archive(VERSION)),
                env={**os.environ, "CMAKE_BUILD_PARALLEL_LEVEL": "2"},
            )
            self.program = Path(folder) / "env" / "bin" / "kestrola"
            self.assertTrue(stat.S_ISREG(self.program.lstat().st_mode))
            self.check_converts_like_native(folder)
            self.assertEqual(
                (Path(folder) / "env" / "share" / "man" / "man1" / "kestrola.1").read_bytes(),
                dist.MAN_PAGE.read_bytes(),
            )

    def run_program(self, args, folder):
        return dist.outcome(dist.run([self.program, *args], cwd=folder, env={"LC_ALL": "C"}))


for _target in dist.targets_of("sdist"):
    dist.add_test_class(
        globals(), "SdistTest", _target, Sdist, dist.ConvertsLikeNative, unittest.TestCase
    )


if __name__ == "__main__":
    dist.main(module=__name__)
