#!/usr/bin/env python3
"""Writes the documents Debian's policy asks of the package, made from the project's own so that
they never drift apart: the machine-readable `copyright` file from LICENSE, and the `changelog`
from CHANGELOG.md. packaging/debian_layout.cmake runs it while CPack builds the package.

usage: debian_docs.py copyright LICENSE PACKAGE CONTACT      (to standard output)
       debian_docs.py changelog CHANGELOG.md PACKAGE CONTACT

CONTACT is the maintainer's "Name <address>", who answers for the package in both.
"""

import argparse
import datetime
import email.utils
import re
import sys
from pathlib import Path

COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# Debian's changelog lines stay within 80 columns; its tools wrap at 78 and so does this.
CHANGELOG_WIDTH = 78


def text_lines(text):
    """The lines of a text file, without their newlines."""
    return text.removesuffix("\n").split("\n")


def copyright_file(licence, package, contact):
    """The copyright file for LICENSE's text: the MIT licence in the wording Debian calls "Expat",
    a "Copyright (c) YEARS HOLDER" line followed by the terms. The terms become the licence's
    indented text, a blank line as " ."."""
    holder, terms = None, []
    for line in text_lines(licence):
        match = re.fullmatch(r"Copyright \(c\) (.+)", line)
        if match:
            holder, terms = match[1], []
        elif holder is not None and (terms or line):
            terms.append(f" {line}" if line else " .")
    if not holder or not terms:
        raise ValueError('the licence has no "Copyright (c)" line followed by terms')
    return (
        f"Format: {COPYRIGHT_FORMAT}\n"
        f"Upstream-Name: {package}\n"
        f"Upstream-Contact: {contact}\n"
        "\n"
        "Files: *\n"
        f"Copyright: {holder}\n"
        "License: Expat\n"
        "\n"
        "License: Expat\n" + "".join(f"{line}\n" for line in terms)
    )


def wrapped(paragraph, first, rest, width=CHANGELOG_WIDTH):
    """PARAGRAPH's words as lines of at most WIDTH bytes (a longer word alone on its line): FIRST
    before the first line, REST before the others."""
    lines, line, empty = [], first, True
    for word in re.findall(r"[^ \n]+", paragraph):
        if empty:
            line += word
            empty = False
        elif len(f"{line} {word}".encode()) > width:
            lines.append(line)
            line = rest + word
        else:
            line += f" {word}"
    lines.append(line)
    return "".join(f"{line}\n" for line in lines)


def release_date(day):
    """A YYYY-MM-DD day as the changelog's date, midnight UTC in RFC 2822's form."""
    moment = datetime.datetime.strptime(day, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    return email.utils.format_datetime(moment)


def changelog_file(changelog, package, contact):
    """The Debian changelog for CHANGELOG.md's text. Each "## VERSION - YYYY-MM-DD" section
    becomes one entry; its paragraphs and list items become items, its "### Kind" headings lines
    of their own. Sections without a version and date (work not yet released) are left out."""
    entries = []
    entry = None  # [heading, body, date] of the section being read
    paragraph = ""

    def end_paragraph():
        nonlocal paragraph
        if paragraph:
            entry[1] += wrapped(paragraph, "  * ", "    ")
            paragraph = ""

    for line in text_lines(changelog) + ["## end"]:
        if entry is not None and (line.startswith(("#", "- ")) or not line):
            end_paragraph()
        if line.startswith("## "):
            if entry is not None:
                heading, body, date = entry
                entries.append(f"{heading}\n\n{body}\n -- {contact}  {date}\n")
                entry = None
            match = re.fullmatch(r"## ([0-9][^ ]*) - ([0-9]{4}-[0-9]{2}-[0-9]{2})", line)
            if match:
                heading = f"{package} ({match[1]}) unstable; urgency=medium"
                entry = [heading, "", release_date(match[2])]
        elif entry is None:
            pass
        elif line.startswith("### ") and len(line) > 4:
            entry[1] += f"\n  {line[4:]}:\n"
        elif line.startswith("- "):
            paragraph = line[2:]
        elif line:
            paragraph = f"{paragraph} {line}" if paragraph else line
    if not entries:
        raise ValueError('the change log has no "## VERSION - DATE" section')
    return re.sub(r"\n\n\n+", "\n\n", "".join(entries))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("document", choices=["copyright", "changelog"])
    parser.add_argument("source", type=Path, help="LICENSE or CHANGELOG.md")
    parser.add_argument("package")
    parser.add_argument("contact")
    args = parser.parse_args()
    make = copyright_file if args.document == "copyright" else changelog_file
    try:
        text = make(args.source.read_text(encoding="utf-8"), args.package, args.contact)
    except (OSError, ValueError) as error:
        sys.exit(f"debian_docs: {args.source}: {error}")
    sys.stdout.buffer.write(text.encode())


if __name__ == "__main__":
    main()
