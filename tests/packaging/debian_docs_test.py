#!/usr/bin/env python3
"""Checks packaging/debian_docs.py, which writes the Debian package's copyright and changelog files
from LICENSE and CHANGELOG.md: the licence's holder and terms, the word wrapping of changelog items
(by bytes, as Debian's lines are counted), the changelog's entries, and what it refuses.

Run as `python3 debian_docs_test.py`."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
TOOL = SOURCE_DIR / "packaging" / "debian_docs.py"
sys.path.insert(0, str(TOOL.parent))
import debian_docs  # noqa: E402 (found through the path above)

CONTACT = "Ann Example <ann@example.org>"

LICENCE = """MIT License

Copyright (c) 2026 The example developers

Permission is granted; [brackets] and semi;colons stay as they are.

THE SOFTWARE IS PROVIDED "AS IS".
"""

CHANGELOG = """# Changelog

Words before the first section are no entry.

## Unreleased

- Work not yet released is left out.

## 1.1.0 - 2026-12-15

A paragraph of the section,
over two lines.

### Fixed

- An item
  that goes on.
- Another.

### Added
- Straight after its heading.

## 1.0.0 - 2026-02-28

- The first.
"""

CHANGELOG_ENTRIES = f"""example (1.1.0) unstable; urgency=medium

  * A paragraph of the section, over two lines.

  Fixed:
  * An item that goes on.
  * Another.

  Added:
  * Straight after its heading.

 -- {CONTACT}  Tue, 15 Dec 2026 00:00:00 +0000
example (1.0.0) unstable; urgency=medium

  * The first.

 -- {CONTACT}  Sat, 28 Feb 2026 00:00:00 +0000
"""


class CopyrightTest(unittest.TestCase):
    def test_holder_and_terms(self):
        self.assertEqual(
            debian_docs.copyright_file(LICENCE, "example", CONTACT),
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: example\n"
            f"Upstream-Contact: {CONTACT}\n"
            "\n"
            "Files: *\n"
            "Copyright: 2026 The example developers\n"
            "License: Expat\n"
            "\n"
            "License: Expat\n"
            " Permission is granted; [brackets] and semi;colons stay as they are.\n"
            " .\n"
            ' THE SOFTWARE IS PROVIDED "AS IS".\n',
        )

    def test_project_licence(self):
        text = debian_docs.copyright_file((SOURCE_DIR / "LICENSE").read_text(), "kestrola", CONTACT)
        self.assertIn("\nCopyright: 2026 The kestrola developers\n", text)
        self.assertTrue(text.endswith(" OTHER DEALINGS IN THE\n SOFTWARE.\n"), text[-80:])

    def test_refuses_a_licence_without_holder_or_terms(self):
        for licence in ("MIT License\n\nPermission is granted.\n", "Copyright (c) 2026 A\n\n\n"):
            with self.subTest(licence=licence), self.assertRaises(ValueError):
                debian_docs.copyright_file(licence, "example", CONTACT)


class WrapTest(unittest.TestCase):
    CASES = [
        # (paragraph, width, lines)
        ("one two three", 13, ["* one two", "  three"]),
        ("one two", 9, ["* one two"]),
        ("one  two\nthree", 80, ["* one two three"]),
        # Bytes, not characters: é is two.
        ("é two", 7, ["* é", "  two"]),
        ("é tw", 7, ["* é tw"]),
        # A word longer than the line stands alone.
        ("a unbreakable b", 5, ["* a", "  unbreakable", "  b"]),
        ("", 10, ["* "]),
    ]

    def test_cases(self):
        for paragraph, width, lines in self.CASES:
            with self.subTest(paragraph=paragraph, width=width):
                self.assertEqual(
                    debian_docs.wrapped(paragraph, "* ", "  ", width),
                    "".join(f"{line}\n" for line in lines),
                )


class ChangelogTest(unittest.TestCase):
    def test_entries(self):
        self.assertEqual(
            debian_docs.changelog_file(CHANGELOG, "example", CONTACT), CHANGELOG_ENTRIES
        )

    def test_long_items_wrap_at_78_bytes(self):
        # Five words of 14 bytes fill a line exactly, behind its indent of 4.
        words = " ".join(f"word{n:010}" for n in range(12))
        text = debian_docs.changelog_file(f"## 1.0 - 2026-01-01\n\n- {words}\n", "x", CONTACT)
        items = text.split("\n\n")[1].splitlines()
        self.assertEqual([len(line) for line in items], [78, 78, 33])
        self.assertEqual(" ".join(line[4:] for line in items), words)

    def test_refuses_a_changelog_without_a_release(self):
        for changelog in ("# Changelog\n\n## Unreleased\n\n- Soon.\n", "## 1.0 - 2026-1-1\n"):
            with self.subTest(changelog=changelog), self.assertRaises(ValueError):
                debian_docs.changelog_file(changelog, "example", CONTACT)


class CommandTest(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run(
            [sys.executable, TOOL, *map(str, args)], capture_output=True, check=False
        )

    def test_writes_the_document_to_standard_output(self):
        with tempfile.TemporaryDirectory() as folder:
            for document, text, expected in (
                ("changelog", CHANGELOG, CHANGELOG_ENTRIES),
                ("copyright", LICENCE, debian_docs.copyright_file(LICENCE, "example", CONTACT)),
            ):
                with self.subTest(document=document):
                    source = Path(folder) / document
                    source.write_text(text)
                    proc = self.run_tool(document, source, "example", CONTACT)
                    self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                    self.assertEqual(proc.stdout.decode(), expected)

    def test_fails_with_the_reason(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = Path(folder) / "missing"
            empty = Path(folder) / "empty"
            empty.write_text("")
            for document, source in (("copyright", missing), ("changelog", empty)):
                with self.subTest(document=document, source=source.name):
                    proc = self.run_tool(document, source, "example", CONTACT)
                    self.assertEqual((proc.returncode, proc.stdout), (1, b""))
                    self.assertTrue(proc.stderr.startswith(f"debian_docs: {source}: ".encode()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
