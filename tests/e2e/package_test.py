#!/usr/bin/env python3
"""Checks what a user gets around the program: the manual page renders cleanly and agrees with the
program's own help and version texts; `cmake --install` yields a working program and manual page;
the demo script shows a textconv diff in a throwaway repository and leaves nothing behind outside
its work folder. (The release files, the Debian package among them, are checked by
tests/dist/dist_test.py.)

Run as `python3 package_test.py --binary <build dir>/kestrola`. The install check reuses the build
directory of that binary; if the binary does not sit in a configured build of this source tree, a
release build is configured and built in a temporary folder instead."""

import atexit
import functools
import os
import re
import shutil
import tempfile
import unittest
from pathlib import Path

import e2e_support as e2e
from e2e_support import needs_native_linux

SOURCE_DIR = Path(__file__).resolve().parents[2]
MAN_PAGE = SOURCE_DIR / "docs" / "kestrola.1"
DEMO_SCRIPT = SOURCE_DIR / "tools" / "demo.sh"
BUNDLED_DEMO = [SOURCE_DIR / "tests" / "data" / "sphinx" / f"demo-v{n}.inv" for n in (1, 2)]

# Paths below the install prefix; anything else installed is a stray file, anything missing a gap.
INSTALLED_FILES = {"bin/kestrola", "share/man/man1/kestrola.1", "share/doc/kestrola/LICENSE"}


def binary():
    """The program under test (--binary)."""
    return Path(e2e.BINARY).resolve()


def have(*tools):
    return all(shutil.which(tool) for tool in tools)


# --- Sample inventories -------------------------------------------------------------------------


def sample_inventory(version, body_lines):
    """Returns the bytes of a zlib inventory and the text kestrola must turn them into."""
    body = "".join(line + "\n" for line in body_lines).encode()
    header = e2e.inventory_header("Sample", version)
    return e2e.inventory(body, "Sample", version), (header + body).decode()


OLD_BODY = [
    "sample py:module 0 index.html#module-$ -",
    "sample.parse py:function 1 api.html#$ -",
    "sample.legacy py:function 1 api.html#$ -",
    "naïve café std:term -1 glossary.html#term-naive-cafe -",
]
NEW_BODY = [
    "sample py:module 0 index.html#module-$ -",
    "sample.parse py:function 1 api.html#$ -",
    "sample.dump py:function 1 api.html#$ -",
    "naïve café std:term -1 glossary.html#term-naive-cafe -",
]


# --- Manual page --------------------------------------------------------------------------------


def render_man(page, width=None):
    """Renders a manual page as plain text; the test fails on any groff warning."""
    args = ["groff", "-ww", "-mandoc", "-Tutf8", "-P-cbou"]
    if width:
        args.append(f"-rLL={width}n")
    proc = e2e.run_command(args + [page], env={**os.environ, "LC_ALL": "C.UTF-8"})
    stderr = proc.stderr.decode(errors="replace")
    if proc.returncode != 0 or stderr:
        raise AssertionError(f"groff on {page} exited {proc.returncode}, warnings:\n{stderr}")
    return proc.stdout.decode()


def man_sections(text):
    """Splits a rendered page into its sections: heading -> body lines without the indent."""
    sections, current = {}, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            current = line.strip()
            sections[current] = []
        elif current is not None:
            sections[current].append(line[7:] if line.startswith(" " * 7) else line.strip())
    return sections


def man_entries(lines):
    """The tagged paragraphs of a section, each joined into one line with single spaces (the
    justification of filled text adds spaces): "tag text..."."""
    entries, block = [], []
    for line in lines + [""]:
        if line.strip():
            block.extend(line.split())
        elif block:
            entries.append(" ".join(block))
            block = []
    return entries


def find_with_man(manpath):
    """What `man kestrola` shows with only MANPATH pointing at an installed tree."""
    env = {
        **os.environ,
        "MANPATH": str(manpath),
        "MANPAGER": "cat",
        "PAGER": "cat",
        "MANWIDTH": "80",
        "LC_ALL": "C.UTF-8",
        "MAN_KEEP_FORMATTING": "",
    }
    proc = e2e.run_command(["man", "--warnings", "kestrola"], env=env)
    if proc.returncode != 0 or proc.stderr:
        raise AssertionError(f"man kestrola exited {proc.returncode}:\n{proc.stderr.decode()}")
    return proc.stdout.decode()


# --- The program's own texts --------------------------------------------------------------------


def program_texts():
    """Parses `kestrola --help` and `kestrola --version` run under the name "kestrola"."""
    env = e2e.clean_environment(NO_COLOR="1")
    with tempfile.TemporaryDirectory() as tmp:
        # Whatever the binary's file is called, the help shows the name it is started by.
        program = Path(tmp) / "kestrola"
        program.symlink_to(binary())
        help_proc = e2e.run_binary(["--help"], env=env, program=program)
        version_proc = e2e.run_binary(["--version"], env=env, program=program)
    for request, proc in (("--help", help_proc), ("--version", version_proc)):
        if proc.status != 0 or proc.stderr:
            raise AssertionError(f"kestrola {request} exited {proc.status}: {proc.stderr!r}")
    lines = help_proc.stdout.decode().splitlines()
    usage = next(line for line in lines if line.startswith("Usage: "))
    sections, current = {}, None
    for line in lines:
        if re.fullmatch(r"\w+:", line):
            current = line[:-1]
            sections[current] = []
        elif current and line.startswith("  "):
            names, description = re.fullmatch(r"  (\S.*?)  +(\S.*)", line).groups()
            sections[current].append((names, description))
    return {
        "description": lines[0],
        "usage": usage[len("Usage: ") :],
        "sections": sections,
        "version": version_proc.stdout.decode().strip(),
    }


# --- The build to install and package from ------------------------------------------------------


@functools.lru_cache(maxsize=None)
def build_dir():
    given = binary().parent
    cache = given / "CMakeCache.txt"
    if cache.exists() and (given / "CPackConfig.cmake").exists():
        home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache.read_text(), re.M)
        if home and Path(home.group(1)).resolve() == SOURCE_DIR:
            return given
    # Kept until the process ends: every test of this run shares the one build.
    scratch = Path(tempfile.mkdtemp(prefix="kestrola-package-build-"))
    atexit.register(shutil.rmtree, scratch, True)
    e2e.checked(
        [
            "cmake",
            "-S",
            SOURCE_DIR,
            "-B",
            scratch,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKESTROLA_BUILD_TESTS=OFF",
        ]
    )
    e2e.checked(["cmake", "--build", scratch, "-j2"])
    return scratch


def files_below(root):
    return {p.relative_to(root).as_posix() for p in Path(root).rglob("*") if not p.is_dir()}


@unittest.skipUnless(have("groff"), "groff is missing: install groff-base to check the manual page")
class ManPageTest(unittest.TestCase):
    def test_renders_without_warnings_at_any_width(self):
        for width in (None, 60, 200):
            with self.subTest(width=width):
                self.assertIn("EXIT STATUS", render_man(MAN_PAGE, width))

    def test_agrees_with_help_and_version(self):
        texts = program_texts()
        # Wide enough that no paragraph opening is wrapped or hyphenated.
        rendered = render_man(MAN_PAGE, 250)
        sections = man_sections(rendered)
        description = texts["description"]
        self.assertEqual(
            sections["NAME"][0], f"kestrola - {description[0].lower()}{description[1:]}"
        )

        synopsis = [line.strip() for line in sections["SYNOPSIS"] if line.strip()]
        self.assertEqual(synopsis[0], texts["usage"])
        help_options = {
            name for names, _ in texts["sections"]["Options"] for name in names.split(", ")
        }
        synopsis_options = set(re.findall(r"(?<!\S)--?[A-Za-z][\w-]*", " ".join(synopsis[1:])))
        self.assertEqual(synopsis_options, help_options)

        # Every argument and option of the help has a paragraph tagged with the same names whose
        # text opens with the help's description, and the page documents nothing more.
        for section, man_section in (("Arguments", "ARGUMENTS"), ("Options", "OPTIONS")):
            entries = man_entries(sections[man_section])
            self.assertEqual(len(entries), len(texts["sections"][section]), entries)
            for names, help_description in texts["sections"][section]:
                with self.subTest(names=names):
                    self.assertTrue(
                        any(entry.startswith(f"{names} {help_description}") for entry in entries),
                        entries,
                    )

        footer = rendered.rstrip().splitlines()[-1]
        self.assertEqual(re.split(r"\s{2,}", footer.strip())[0], texts["version"])


@needs_native_linux("the installed program")
@unittest.skipUnless(have("cmake", "groff"), "cmake or groff is missing")
class InstallTest(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-install-"

    def test_install_into_a_staged_prefix(self):
        # DESTDIR catches an absolute install destination: it would land outside the prefix.
        e2e.checked(
            ["cmake", "--install", build_dir(), "--prefix", "/opt/kestrola"],
            env={**os.environ, "DESTDIR": self.dir},
        )
        # The prefix holds a working program and manual page, and nothing else.
        self.assertEqual(files_below(self.dir), {f"opt/kestrola/{f}" for f in INSTALLED_FILES})
        root = Path(self.dir) / "opt" / "kestrola"
        program = root / "bin" / "kestrola"
        self.assertTrue(os.access(program, os.X_OK), f"{program} is not executable")
        self.assertEqual(
            e2e.checked([program, "--version"]).stdout, e2e.checked([binary(), "--version"]).stdout
        )
        with tempfile.TemporaryDirectory() as tmp:
            data, text = sample_inventory("2.0", NEW_BODY)
            inventory = Path(tmp) / "objects.inv"
            inventory.write_bytes(data)
            self.assertEqual(e2e.checked([program, inventory]).stdout.decode(), text)
        page = root / "share" / "man" / "man1" / "kestrola.1"
        self.assertEqual(page.read_bytes(), MAN_PAGE.read_bytes())
        render_man(page)
        if have("man"):
            self.assertIn(
                "kestrola - a git textconv utility", find_with_man(root / "share" / "man")
            )


@needs_native_linux("the demo script")
@unittest.skipUnless(have("git", "bash"), "git or bash is missing")
class DemoTest(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-demo-"

    def run_demo(self, old, new, tmp):
        """Runs the demo as a user without any git configuration; returns its output."""
        home = tmp / "home"
        home.mkdir(exist_ok=True)
        env = {
            k: v
            for k, v in os.environ.items()
            if not k.startswith("GIT_") and k not in ("XDG_CONFIG_HOME", "EMAIL")
        }
        env["HOME"] = str(home)
        before = set(tmp.iterdir())
        proc = e2e.checked(["bash", DEMO_SCRIPT, binary(), old, new, tmp / "work"], env=env)
        self.assertEqual(list(home.iterdir()), [], "the demo wrote into the home directory")
        self.assertEqual(set(tmp.iterdir()), before | {tmp / "work"})
        notes = e2e.checked(
            ["git", "-C", tmp / "work" / "repo", "for-each-ref", "refs/notes/textconv/objects-inv"],
            env=env,
        ).stdout
        self.assertTrue(notes, "cachetextconv kept no converted text")
        return proc.stdout.decode()

    def test_diff_shows_converted_lines(self):
        tmp = Path(self.dir)
        (tmp / "in").mkdir()
        old, new = tmp / "in" / "old.inv", tmp / "in" / "new.inv"
        old.write_bytes(sample_inventory("1.0", OLD_BODY)[0])
        new.write_bytes(sample_inventory("2.0", NEW_BODY)[0])
        first = self.run_demo(old, new, tmp)
        for line in (
            "-# Version: 1.0",
            "+# Version: 2.0",
            "-sample.legacy py:function 1 api.html#$ -",
            "+sample.dump py:function 1 api.html#$ -",
        ):
            self.assertIn(f"\n{line}\n", first)
        self.assertNotIn("Binary files", first)
        # A second run starts from a fresh repository and shows the same.
        self.assertEqual(self.run_demo(old, new, tmp), first)

    def test_bundled_inventories(self):
        # The inventories that `cmake --build <dir> --target demo` shows.
        output = self.run_demo(*BUNDLED_DEMO, Path(self.dir))
        self.assertRegex(output, r"\n-# Version: .*\n\+# Version: ")
        self.assertNotIn("Binary files", output)


if __name__ == "__main__":
    e2e.main(verbosity=2)
