"""Real inventories, converted by the binary and compared with an independent decode.

Two sets of files:
- tests/data/debian/*.inv, a few small inventories from Debian documentation packages, committed
  and always run;
- the corpus cache, every file that tools/fetch_debian_inventories.sh extracted from Debian's
  documentation packages (hundreds), run when the cache is there. Its folder is
  $KESTROLA_CORPUS_DIR, else ~/.cache/kestrola/inventories.

The expected result of each file is computed here from the bytes alone, without the binary's
reading loop: the four header lines as they stand, then the whole body inflated by one call of
Python's zlib and split into lines. Status, standard output and standard error are compared byte
for byte; a file whose body is corrupt is held to the one part of its output that does not depend
on how the binary chunks its reads.

Run: python3 tests/e2e/corpus_test.py --binary build/dev/kestrola
"""

import os
import subprocess
import sys
import unittest
import zlib

from e2e_support import run_tests_with_binary

BINARY = os.environ.get("KESTROLA_BINARY", "")

HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED_DIR = os.path.join(HERE, "..", "data", "debian")
CACHE_DIR = os.environ.get("KESTROLA_CORPUS_DIR") or os.path.join(
    os.path.expanduser("~"), ".cache", "kestrola", "inventories")
FETCH_COMMAND = "tools/fetch_debian_inventories.sh"

INVALID_UTF8 = (b'Error: IoError(Error { kind: InvalidData, '
                b'message: "stream did not contain valid UTF-8" })\n')
CORRUPT = b'Error: IoError(Custom { kind: InvalidInput, error: "corrupt deflate stream" })\n'


def is_utf8(data):
    try:
        data.decode("utf-8", "strict")
    except UnicodeDecodeError:
        return False
    return True


def quote_ascii(text):
    """The report's quoting of an ASCII text; None for any other text.

    Beyond ASCII the quoting rests on Unicode property tables (Grapheme_Extend, general
    category) that Python's own do not match release for release, so it is left to the golden
    tests; every real line 4 seen so far is ASCII.
    """
    if not text.isascii():
        return None
    simple = {"\0": "\\0", "\t": "\\t", "\n": "\\n", "\r": "\\r", '"': '\\"', "\\": "\\\\"}
    return '"' + "".join(simple.get(ch) or (ch if " " <= ch <= "~" else "\\u{%x}" % ord(ch))
                         for ch in text) + '"'


def split_header(data):
    """The four header lines as they stand (terminator kept), and the offset of the body."""
    lines, pos = [], 0
    for _ in range(4):
        nl = data.find(b"\n", pos)
        end = len(data) if nl < 0 else nl + 1
        lines.append(data[pos:end])
        pos = end
    return lines, pos


def body_lines(text):
    """Lines of a body without terminators: "\\n" off, then one "\\r" if the "\\n" was there."""
    pieces = text.split(b"\n")
    lines = [p[:-1] if p.endswith(b"\r") else p for p in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])  # the file ended inside it: a final "\r" stays
    return lines


def longest_inflatable_text(body):
    """All the text a zlib stream yields before the byte where it turns out to be corrupt."""
    d = zlib.decompressobj()
    text = bytearray()
    for i in range(len(body)):
        try:
            text += d.decompress(body[i:i + 1])
        except zlib.error:
            break
    return bytes(text)


class Expected:
    """What the binary must do with a file.

    status: exact. err: exact, or None for an UnknownEncoding report whose quoted line is not
    checked here (see quote_ascii). out: exact, unless `out_lines` is set (corrupt body): then
    standard output must be the header followed by some number of the complete `out_lines`,
    since the point where the decoder notices the damage depends on how much it is fed at a time.
    """

    def __init__(self, status, out, err, out_lines=None, kind=""):
        self.status, self.out, self.err = status, out, err
        self.out_lines, self.kind = out_lines, kind


def expected_conversion(data):
    header, body_start = split_header(data)
    out = bytearray()
    for line in header:
        if not is_utf8(line):
            return Expected(1, bytes(out), INVALID_UTF8, kind="header not UTF-8")
        out += line
    line4 = header[3]
    if b"zlib" in line4:
        try:
            text = zlib.decompressobj().decompress(data[body_start:])
        except zlib.error:
            text = longest_inflatable_text(data[body_start:])
            complete = text[:text.rfind(b"\n") + 1]
            return Expected(1, bytes(out), CORRUPT, out_lines=body_lines(complete), kind="corrupt")
        kind = "zlib"
    elif b"plain-text" in line4:
        text = data[body_start:]
        kind = "plain-text"
    else:
        quoted = quote_ascii(line4.decode())
        err = None if quoted is None else b"Error: UnknownEncoding(" + quoted.encode() + b")\n"
        return Expected(1, bytes(out), err, kind="unknown encoding")
    for line in body_lines(text):
        if not is_utf8(line):
            return Expected(1, bytes(out), INVALID_UTF8, kind="body not UTF-8")
        out += line + b"\n"
    return Expected(0, bytes(out), b"", kind=kind)


def convert(path):
    env = {k: v for k, v in os.environ.items()
           if k not in ("NO_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "TERM", "CI")}
    proc = subprocess.run([BINARY, path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=120)
    return proc.returncode, proc.stdout, proc.stderr


def inventory_files(folder, suffix):
    names = sorted(n for n in os.listdir(folder)
                   if n.endswith(suffix) and os.path.isfile(os.path.join(folder, n)))
    return [os.path.join(folder, n) for n in names]


class CorpusCase(unittest.TestCase):
    def check_files(self, paths):
        """Converts each file and compares; returns how many files fell in each kind."""
        kinds = {}
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            want = expected_conversion(data)
            kinds[want.kind] = kinds.get(want.kind, 0) + 1
            with self.subTest(file=os.path.basename(path)):
                status, out, err = convert(path)
                if want.err is None:
                    self.assertEqual(status, want.status)
                    self.assertRegex(err, rb'^Error: UnknownEncoding\(".*"\)\n$')
                else:
                    self.assertEqual((status, err), (want.status, want.err))
                if want.out_lines is None:
                    if out != want.out:
                        self.fail(first_difference(out, want.out))
                else:
                    header = want.out
                    self.assertTrue(out.startswith(header), "header lines differ")
                    shown = out[len(header):]
                    written = body_lines(shown)
                    self.assertTrue(shown == b"" or shown.endswith(b"\n"))
                    self.assertEqual(written, want.out_lines[:len(written)])
        return kinds


def first_difference(got, want):
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    line = want.count(b"\n", 0, at) + 1
    return "output differs at byte %d (line %d): got %r, expected %r (lengths %d, %d)" % (
        at, line, got[at:at + 60], want[at:at + 60], len(got), len(want))


class CommittedInventories(CorpusCase):
    def setUp(self):
        self.paths = inventory_files(COMMITTED_DIR, ".inv")

    def test_each_file_converts_like_the_independent_decode(self):
        self.assertTrue(self.paths, "no inventories in " + COMMITTED_DIR)
        kinds = self.check_files(self.paths)
        # They were picked as well-formed real inventories: each must decode cleanly.
        self.assertEqual(sum(n for k, n in kinds.items() if k in ("zlib", "plain-text")),
                         len(self.paths), kinds)

    def test_readme_lists_exactly_the_committed_files(self):
        with open(os.path.join(COMMITTED_DIR, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        # The first cell of each row of the table is a file name.
        listed = {line.split("|")[1].strip().strip("`") for line in readme.splitlines()
                  if line.startswith("| `")}
        self.assertEqual(listed, {os.path.basename(p) for p in self.paths})


class CachedCorpus(CorpusCase):
    def setUp(self):
        if not os.path.isdir(CACHE_DIR):
            self.skipTest("no corpus cache at %s; fetch it with `%s` (or set KESTROLA_CORPUS_DIR)"
                          % (CACHE_DIR, FETCH_COMMAND))
        self.paths = inventory_files(CACHE_DIR, "objects.inv")
        if not self.paths:
            self.skipTest("the corpus cache %s holds no inventory; fetch it with `%s`"
                          % (CACHE_DIR, FETCH_COMMAND))

    def test_each_file_converts_like_the_independent_decode(self):
        kinds = self.check_files(self.paths)
        packages = {os.path.basename(p).split("__", 1)[0] for p in self.paths}
        summary = ", ".join("%s %d" % kv for kv in sorted(kinds.items()))
        print("\ncorpus: %d files from %d packages in %s (%s)"
              % (len(self.paths), len(packages), CACHE_DIR, summary), file=sys.stderr)


if __name__ == "__main__":
    run_tests_with_binary(globals())
