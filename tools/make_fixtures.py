#!/usr/bin/env python3
"""Writes the fault fixtures in tests/data/cases/ and their expected results.

Each fixture is `<name>.inv`, named for the fault or behaviour it shows, with
its expectation beside it:

  <name>.stdout         exact bytes on standard output
  <name>.stdout-prefix  instead of .stdout, when only a prefix is certain
  <name>.stderr         exact bytes on standard error (empty when none)
  <name>.status         the exit status, as text

The expectations are worked out here from the conversion rules, never by
running kestrola: header lines are echoed as read, with their terminator;
each body line is written without its terminator ("\n", and then one "\r"
before it) and followed by "\n"; the first failure ends the run with one
"Error: ..." line and status 1, and the line being read is not written.

zlib bodies are decoded in pieces of up to 8192 bytes, one decoding step per
piece, and a piece whose step fails is discarded whole together with the line
being assembled. How much of the stream a decompressor has decoded when it
notices a fault is its own business, so the fault fixtures are built so that
the answer does not depend on it (see make_zlib_fault_cases).

Each expectation is also held against the independent model of the conversion
in tests/e2e/e2e_support.py, which the end-to-end tests use too: a fixture
whose expectation the model does not allow is not written.

Standard library only, and deterministic: running it twice writes the same
bytes (with the same zlib release; another release may compress differently,
and the checks below keep every expectation valid or fail loudly).

Usage: tools/make_fixtures.py [--list | --check]

--check writes the fixtures into a temporary folder instead and exits with
status 1, naming the files, when they differ from those in tests/data/cases/.
"""

import filecmp
import hashlib
import os
import sys
import tempfile
import zlib

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASES_DIR = os.path.join(REPO, "tests", "data", "cases")

sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from e2e_support import (  # noqa: E402 (found through the path above)
    ERR_DEFLATE,
    ERR_UTF8,
    body_output,
    complete_lines,
    expected_conversion,
    unknown_encoding_report,
)

# The file is read in requests of this size, and decoded text is requested in
# pieces of at most this size.
READ_SIZE = 8192
# Decoded text a decompressor may have produced but not yet handed on: its
# window. Only the prefix-only fixture relies on this bound.
DECODER_WINDOW = 32768

HEAD = [
    b"# Sphinx inventory version 2\n",
    b"# Project: Fixture\n",
    b"# Version: 1.0\n",
]
ZLIB_LINE = b"# The remainder of this file is compressed using zlib.\n"
PLAIN_LINE = b"# The remainder of this file is plain-text.\n"
ZLIB_HEADER = HEAD + [ZLIB_LINE]
PLAIN_HEADER = HEAD + [PLAIN_LINE]


# --- expected text --------------------------------------------------------


def unknown_encoding(line4):
    report = unknown_encoding_report(line4)
    assert report is not None, "a character of unknown class in %r" % line4
    return report


# --- building blocks for zlib streams -------------------------------------


def zlib_header(cmf=0x78, fdict=False, flevel=2, fcheck_ok=True):
    """A two-byte zlib header; FCHECK is made right unless told otherwise."""
    flg = (flevel << 6) | (0x20 if fdict else 0)
    flg |= (31 - (cmf * 256 + flg) % 31) % 31
    if not fcheck_ok:
        flg ^= 1
    assert ((cmf * 256 + flg) % 31 == 0) == fcheck_ok
    return bytes([cmf, flg])


def adler32(text):
    return zlib.adler32(text).to_bytes(4, "big")


def raw_deflate(text, final=True, strategy=zlib.Z_DEFAULT_STRATEGY, zdict=None):
    """DEFLATE blocks for `text`. Not final: ends byte-aligned after an empty
    stored block, so that more blocks can follow."""
    args = {"zdict": zdict} if zdict else {}
    c = zlib.compressobj(9, zlib.DEFLATED, -15, 9, strategy, **args)
    return c.compress(text) + c.flush(zlib.Z_FINISH if final else zlib.Z_SYNC_FLUSH)


def stored_block(data, final=False):
    """One stored DEFLATE block, starting on a byte boundary."""
    assert len(data) <= 0xFFFF
    n = len(data)
    return (
        bytes([1 if final else 0])
        + n.to_bytes(2, "little")
        + (n ^ 0xFFFF).to_bytes(2, "little")
        + data
    )


def block_type(segment):
    """BTYPE of the block that starts `segment`: 0 stored, 1 fixed, 2 dynamic."""
    return (segment[0] >> 1) & 3


def assert_refused(stream, reason=""):
    """Checks that zlib itself rejects `stream`, for `reason` if given."""
    try:
        zlib.decompressobj().decompress(stream)
    except zlib.error as e:
        assert reason in str(e), e
        return
    raise AssertionError("zlib accepted a stream meant to be corrupt")


class BitWriter:
    """Writes DEFLATE bit fields, least significant bit first."""

    def __init__(self):
        self.bits = []

    def value(self, v, n):
        self.bits += [(v >> i) & 1 for i in range(n)]

    def code(self, v, n):
        # Huffman codes go most significant bit first.
        self.bits += [(v >> (n - 1 - i)) & 1 for i in range(n)]

    def fixed_literal(self, byte):
        if byte < 144:
            self.code(0x30 + byte, 8)
        else:
            self.code(0x190 + byte - 144, 9)

    def to_bytes(self):
        bits = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(
            sum(b << i for i, b in enumerate(bits[k : k + 8])) for k in range(0, len(bits), 8)
        )


def inventory_lines(count, first=0, tag="entry", digest=6):
    """Sphinx-like body lines. A few hex digits of a hash per line keep them
    from compressing to nothing; digest=0 leaves them out."""
    out = []
    for i in range(first, first + count):
        h = hashlib.sha256(b"%d" % i).hexdigest()[:digest].encode()
        out.append(b"demo.%s_%05d_%s py:function 1 api/%s.html#$ -\n" % (tag.encode(), i, h, h))
    return b"".join(out)


# --- the fixtures ---------------------------------------------------------


class Case:
    def __init__(self, name, summary, data, stdout=None, stdout_prefix=None, stderr=b"", status=0):
        assert (stdout is None) != (stdout_prefix is None)
        self.name = name
        self.summary = summary
        self.data = data
        self.stdout = stdout
        self.stdout_prefix = stdout_prefix
        self.stderr = stderr
        self.status = status


def ok(name, summary, data, stdout):
    return Case(name, summary, data, stdout=stdout)


def fail(name, summary, data, stdout, stderr):
    return Case(name, summary, data, stdout=stdout, stderr=stderr, status=1)


def make_header_cases():
    cases = []
    cases.append(
        fail(
            "empty-file",
            "no bytes at all: four empty header lines, empty line 4",
            b"",
            b"",
            unknown_encoding(b""),
        )
    )
    # "abc" ends inside header line 1: it stays in the output buffer and is
    # written at exit, after the report.
    cases.append(
        fail(
            "three-bytes-abc",
            "one header line without newline, then end of file",
            b"abc",
            b"abc",
            unknown_encoding(b""),
        )
    )
    two = HEAD[:2]
    cases.append(
        fail(
            "fewer-than-four-lines",
            "two header lines only: line 4 is empty",
            b"".join(two),
            b"".join(two),
            unknown_encoding(b""),
        )
    )

    lines = HEAD + [b"# The remainder of this file is plain-text."]
    cases.append(
        ok(
            "line4-plain-text-without-newline",
            "line 4 says plain-text and ends the file without newline: empty body",
            b"".join(lines),
            b"".join(lines),
        )
    )

    bzip2 = b"# The remainder of this file is compressed using bzip2.\r\n"
    lines = HEAD + [bzip2]
    cases.append(
        fail(
            "line4-bzip2-crlf",
            "unknown encoding; the report keeps the CR LF",
            b"".join(lines) + zlib.compress(b"never read\n"),
            b"".join(lines),
            unknown_encoding(bzip2),
        )
    )

    # A zlib body follows: reading it as one would print its text.
    caps = b"# The remainder of this file is compressed using ZLIB, or Plain-Text.\n"
    lines = HEAD + [caps]
    cases.append(
        fail(
            "line4-capitalised-words",
            "ZLIB and Plain-Text do not name an encoding",
            b"".join(lines) + zlib.compress(b"never read\n"),
            b"".join(lines),
            unknown_encoding(caps),
        )
    )

    body = b"first line\nsecond line\n"
    both = b"# The remainder of this file is plain-text, or rather zlib.\n"
    lines = HEAD + [both]
    cases.append(
        ok(
            "line4-plain-text-before-zlib",
            "both words, plain-text first: zlib wins",
            b"".join(lines) + zlib.compress(body),
            b"".join(lines) + body_output(body),
        )
    )

    inner = b"# Compressed with xzlibx.\n"
    lines = HEAD + [inner]
    cases.append(
        ok(
            "line4-zlib-inside-longer-word",
            "xzlibx contains zlib: a zlib body",
            b"".join(lines) + zlib.compress(body),
            b"".join(lines) + body_output(body),
        )
    )

    # Only line 4 decides; the other header lines are never searched.
    lines = [
        HEAD[0],
        b"# Project: zlib and plain-text tools\n",
        HEAD[2],
        b"# The remainder of this file is compressed using bzip2.\n",
    ]
    cases.append(
        fail(
            "line4-unknown-while-line2-says-zlib",
            "encoding words in line 2 do not count",
            b"".join(lines) + zlib.compress(body),
            b"".join(lines),
            unknown_encoding(lines[3]),
        )
    )

    quoted = (
        "# bz\t\"q\\'\0\u001b\u007f \u00e9 e\u0301 \u00a0\u00ad\u2028"
        "\ue000\uffff\ufffd\U0001f600\u65e5\uff9e\u0085\r\n"
    ).encode("utf-8")
    lines = HEAD + [quoted]
    cases.append(
        fail(
            "line4-unknown-encoding-quoting",
            "controls, quotes, marks and unprintable characters in the report",
            b"".join(lines),
            b"".join(lines),
            unknown_encoding(quoted),
        )
    )
    # The expected report, spelled out, so that a slip in quote() shows.
    assert unknown_encoding(quoted) == (
        b'Error: UnknownEncoding("# bz\\t\\"q\\\\\'\\0\\u{1b}\\u{7f} '
        + "\u00e9 e\\u{301} \\u{a0}\\u{ad}\\u{2028}\\u{e000}\\u{ffff}"
        '\ufffd\U0001f600\u65e5\\u{ff9e}\\u{85}\\r\\n")\n'.encode("utf-8")
    )

    lines = [
        b"# Sphinx inventory version 2\r\n",
        b"# Project: CRLF\r\n",
        b"# Version: 1.0\r\n",
        b"# The remainder of this file is plain-text.\r\n",
    ]
    body = b"first line\r\nsecond\r\n\r\ntwo returns\r\r\nlast\r\n"
    cases.append(
        ok(
            "header-and-body-crlf",
            "CR LF kept on header lines, stripped from body lines (one CR only)",
            b"".join(lines) + body,
            b"".join(lines) + body_output(body),
        )
    )
    assert body_output(body) == b"first line\nsecond\n\ntwo returns\r\nlast\n"

    lines = [HEAD[0], HEAD[1], b"# Version: 1.0 \xff\xfe\n", PLAIN_LINE]
    cases.append(
        fail(
            "header-invalid-utf8-line3",
            "bad bytes in header line 3: lines 1 and 2 are written",
            b"".join(lines) + b"body\n",
            b"".join(lines[:2]),
            ERR_UTF8,
        )
    )

    # Header lines of 1024, many thousand, 1025 and 1023 bytes (terminator
    # included). Line 2 crosses the 8192-byte read boundaries with a 4-byte
    # character split across each of them.
    line1 = b"# Sphinx inventory version 2 " + b"=" * (1024 - 30) + b"\n"
    emoji = "\U0001f600".encode("utf-8")
    line2 = b"# Project: "
    for boundary in (READ_SIZE, 2 * READ_SIZE):
        line2 += b"p" * (boundary - 2 - len(line1) - len(line2)) + emoji
    line2 += b"q" * 1000 + b"\n"
    line3 = b"# Version: " + b"9" * (1025 - 12) + b"\n"
    line4 = b"# plain-text" + b" " * (1023 - 13) + b"\n"
    lines = [line1, line2, line3, line4]
    assert [len(x) for x in (line1, line3, line4)] == [1024, 1025, 1023]
    data = b"".join(lines) + b"body line\n"
    assert data[READ_SIZE - 2 : READ_SIZE + 2] == emoji
    assert data[2 * READ_SIZE - 2 : 2 * READ_SIZE + 2] == emoji
    cases.append(
        ok(
            "header-long-lines",
            "header lines of 1023-1025 bytes and one of 16 KiB across read boundaries",
            data,
            data,
        )
    )
    return cases


def make_plain_cases():
    cases = []
    head = b"".join(PLAIN_HEADER)

    body = inventory_lines(5)
    cases.append(ok("plain-body", "an uncompressed body", head + body, head + body))

    body = b"mid\rdle\n\rstart\nreturn before end\r\r\nbare end\r"
    cases.append(
        ok(
            "plain-body-carriage-returns",
            "CR inside lines stays; CR at the end of the last line without LF stays",
            head + body,
            head + body_output(body),
        )
    )
    assert body_output(body) == (b"mid\rdle\n\rstart\nreturn before end\r\nbare end\r\n")

    body = b"first\nsecond\nno newline at the end"
    cases.append(
        ok(
            "plain-body-last-line-without-newline",
            "a newline is added",
            head + body,
            head + body + b"\n",
        )
    )

    body = b"\n\nafter two empty lines\n\n\r\n\nlast\n"
    cases.append(
        ok(
            "plain-body-empty-lines",
            "empty lines (LF and CR LF) each give a newline",
            head + body,
            head + b"\n\nafter two empty lines\n\n\n\nlast\n",
        )
    )

    body = b"\0leading\nin\0side\ntrailing\0\n\0\0\0\n"
    cases.append(ok("plain-body-nul-bytes", "NUL bytes pass through", head + body, head + body))

    good = b"good line one\ngood line two\n"
    cases.append(
        fail(
            "plain-body-invalid-utf8-after-valid-lines",
            "the lines before the bad one are written",
            head + good + b"caf\xe9 in Latin-1\nnever written\n",
            head + good,
            ERR_UTF8,
        )
    )

    # One fixture per kind of ill-formed sequence, each after valid lines.
    bad_sequences = [
        ("overlong-2-byte", b"\xc0\xaf"),  # "/" in two bytes
        ("overlong-3-byte", b"\xe0\x80\xaf"),
        ("overlong-4-byte", b"\xf0\x80\x80\xaf"),
        ("surrogate", b"\xed\xa0\x80"),  # U+D800
        ("above-10ffff", b"\xf4\x90\x80\x80"),  # U+110000
        ("lone-continuation-byte", b"\x80"),
        ("byte-ff", b"\xff"),
    ]
    for label, seq in bad_sequences:
        cases.append(
            fail(
                "plain-body-utf8-" + label,
                "ill-formed UTF-8 in a body line: " + label,
                head + good + b"bad " + seq + b" line\nnever written\n",
                head + good,
                ERR_UTF8,
            )
        )
    # A sequence cut off by the end of the file.
    cases.append(
        fail(
            "plain-body-utf8-truncated-at-end",
            "a 4-byte sequence cut off by the end of the file",
            head + good + b"cut \xf0\x9f\x98",
            head + good,
            ERR_UTF8,
        )
    )

    body = "".join(
        chr(c) + "\n"
        for c in (0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF)
    ).encode("utf-8")
    cases.append(
        ok(
            "plain-body-utf8-edge-code-points",
            "the first and last code points of each sequence length are valid",
            head + body,
            head + body,
        )
    )

    # Body lines of 1022 to 1026 bytes before the newline, around the size of
    # the output buffer; then a line across the 8192 and 16384 read
    # boundaries with a 4-byte character split at the first and CR LF split
    # at the second.
    emoji = "\U0001f600".encode("utf-8")
    near = b"".join(b"%04d" % n + b"x" * (n - 4) + b"\n" for n in (1022, 1023, 1024, 1025, 1026))
    data = head + near
    data += b"y" * (READ_SIZE - 2 - len(data)) + emoji
    data += b"z" * (2 * READ_SIZE - 1 - len(data)) + b"\r\n"
    data += b"tail\n"
    assert data[READ_SIZE - 2 : READ_SIZE + 2] == emoji
    assert data[2 * READ_SIZE - 1 : 2 * READ_SIZE + 1] == b"\r\n"
    body = data[len(head) :]
    cases.append(
        ok(
            "plain-body-long-lines-across-reads",
            "lines of 1022-1026 bytes; a character and a CR LF split by reads",
            data,
            head + body_output(body),
        )
    )
    return cases


def make_zlib_cases():
    cases = []
    head = b"".join(ZLIB_HEADER)

    body = inventory_lines(8)
    cases.append(
        ok("zlib-body", "a small compressed body", head + zlib.compress(body), head + body)
    )

    cases.append(ok("zlib-empty-body", "nothing after line 4", head, head))
    cases.append(
        ok(
            "zlib-zero-decoded-bytes",
            "a complete stream that decodes to nothing",
            head + zlib.compress(b""),
            head,
        )
    )
    cases.append(ok("zlib-cut-inside-header", "the body is one byte, 0x78", head + b"\x78", head))

    text = b"mid\rdle\r\ncrlf line\r\n\r\nnul\0byte\n\0\nreturn before end\r\r\nbare end\r"
    cases.append(
        ok(
            "zlib-body-crlf-cr-nul",
            "CR LF, CR inside lines, NUL bytes and a last line ending in CR",
            head + zlib.compress(text),
            head + body_output(text),
        )
    )
    assert body_output(text) == (
        b"mid\rdle\ncrlf line\n\nnul\0byte\n\0\nreturn before end\r\nbare end\r\n"
    )

    # Compressed bytes that a reader in text mode (the C runtime's default on Windows) would
    # corrupt: it ends the file at a 0x1A byte and turns CR LF into LF. The lines are searched for
    # until the stream holds both, the 0x1A in its first half.
    for first in range(100000):
        text = inventory_lines(12, first)
        stream = zlib.compress(text)
        if 0 <= stream.find(b"\x1a") < len(stream) // 2 and b"\r\n" in stream:
            break
    else:
        raise SystemExit("no body compresses to both 0x1A and CR LF")
    cases.append(
        ok(
            "zlib-stream-with-0x1a-and-crlf",
            "compressed bytes 0x1A and CR LF, which a text-mode read would change, pass intact",
            head + stream,
            head + body_output(text),
        )
    )

    good = inventory_lines(3)
    text = good + b"bad \xed\xbf\xbf surrogate\n" + inventory_lines(3, 10)
    cases.append(
        fail(
            "zlib-body-invalid-utf8-after-valid-lines",
            "decoded text with a surrogate: the lines before it are written",
            head + zlib.compress(text),
            head + good,
            ERR_UTF8,
        )
    )

    # Decoded text with one long line that carries a 4-byte character across
    # the first two 8192-byte piece boundaries and a CR LF across the third,
    # followed by lines of 1023-1025 bytes.
    emoji = "\U0001f600".encode("utf-8")
    text = b"long "
    text += b"a" * (READ_SIZE - 2 - len(text)) + emoji
    text += b"b" * (2 * READ_SIZE - 2 - len(text)) + emoji
    text += b"c" * (3 * READ_SIZE - 1 - len(text)) + b"\r\n"
    text += b"".join(b"d" * (n - 1) + b"\n" for n in (1023, 1024, 1025))
    assert text[3 * READ_SIZE - 1 : 3 * READ_SIZE + 1] == b"\r\n"
    cases.append(
        ok(
            "zlib-long-lines-across-pieces",
            "a 24 KiB line split by pieces inside a character and inside CR LF",
            head + zlib.compress(text),
            head + body_output(text),
        )
    )

    # A second stream and undecodable bytes after the end of the first.
    text = inventory_lines(4)
    junk = zlib.compress(b"second stream\n") + b"\xff\xfejunk\n"
    cases.append(
        ok(
            "zlib-followed-by-junk",
            "bytes after the end of the stream are ignored",
            head + zlib.compress(text) + junk,
            head + body_output(text),
        )
    )

    # Stored, then fixed codes, then dynamic codes whose matches reach back
    # into the text of the first two blocks.
    t1 = inventory_lines(20, tag="stored")
    t2 = inventory_lines(6, tag="fixed")
    t3 = inventory_lines(30, tag="stored") + inventory_lines(20, tag="dynamic")
    fixed = raw_deflate(t2, final=False, strategy=zlib.Z_FIXED)
    dynamic = raw_deflate(t3, zdict=t1 + t2)
    assert block_type(fixed) == 1 and block_type(dynamic) == 2
    stream = zlib_header() + stored_block(t1) + fixed + dynamic + adler32(t1 + t2 + t3)
    assert zlib.decompress(stream) == t1 + t2 + t3
    cases.append(
        ok(
            "zlib-stored-fixed-dynamic-blocks",
            "one stream with a block of each kind",
            head + stream,
            head + t1 + t2 + t3,
        )
    )

    cases += make_zlib_truncation_cases(head)
    cases += make_zlib_fault_cases(head)
    return cases


def make_zlib_truncation_cases(head):
    """A stream that ends early is no error: what the bytes present decode to
    is written, and a last partial line gets its newline."""
    cases = []
    text = inventory_lines(40)
    stream = zlib.compress(text, 9)

    # Cut inside the Adler-32 trailer: the text is complete, the checksum is
    # never compared.
    cases.append(
        ok(
            "zlib-cut-inside-adler32",
            "two of the four trailer bytes are missing",
            head + stream[:-2],
            head + text,
        )
    )

    # Cut inside a stored block: its bytes present decode to themselves, so
    # the decoded text is known without asking any inflater.
    t1 = inventory_lines(10, tag="before")
    t2 = inventory_lines(10, tag="stored")
    keep = len(t2) // 2 + 7
    cut = zlib_header() + raw_deflate(t1, final=False) + stored_block(t2)[: 5 + keep]
    decoded = t1 + t2[:keep]
    assert not decoded.endswith(b"\n")
    assert zlib.decompressobj().decompress(cut) == decoded
    cases.append(
        ok(
            "zlib-truncated-in-stored-block",
            "the file ends inside a stored block, in the middle of a line",
            head + cut,
            head + body_output(decoded),
        )
    )

    # Cut in the middle of a block of Huffman codes. Every complete code
    # before the cut yields its text; zlib's streaming inflater delivers all
    # of it, so it is the reference here. The cut is chosen where the text
    # ends inside a line.
    for size in range(len(stream) * 3 // 5, len(stream)):
        decoded = zlib.decompressobj().decompress(stream[:size])
        if decoded and not decoded.endswith(b"\n"):
            break
    assert 0 < len(decoded) < len(text) and text.startswith(decoded)
    cases.append(
        ok(
            "zlib-truncated-in-compressed-block",
            "the file ends among Huffman codes, in the middle of a line",
            head + stream[:size],
            head + body_output(decoded),
        )
    )
    return cases


def make_zlib_fault_cases(head):
    """Faults in the stream: "corrupt deflate stream", status 1.

    Only pieces delivered before the failing one are written, and how far a
    decompressor decodes before it notices a fault is not fixed. Each exact
    expectation below therefore rests on something every decompressor must
    do:

    * A step can only decode the input it has been given, and one request
      runs steps only until one produces text. The file is read 8192 bytes at
      a time through one buffer shared with the header, so the first step
      sees exactly file bytes [header end, 8192). When those bytes end at a
      block boundary, the first piece is exactly their text, however the
      decompressor works, and nothing after them can take part in it. The
      fault then lies in the bytes of the second read and fails the second
      piece. What is written: the complete lines of the first piece; its
      partial last line belongs to the line being assembled and goes with the
      failing piece.

    * A fault inside the first read, with all the text before it there too,
      is met by the first step, which decodes as far as it can: the first
      piece fails and no body line is written.

    Where neither holds (the whole stream read at once and decoded text much
    longer than a piece), the exact output depends on the decompressor. That
    fixture expects only a prefix: lines that end more than a window plus a
    piece before the end of the text must have been delivered in earlier
    pieces.
    """
    cases = []
    body_text = inventory_lines(3)

    # Broken two-byte headers before otherwise valid streams.
    deflate = raw_deflate(body_text) + adler32(body_text)
    headers = [
        (
            "zlib-header-fdict-set",
            "FDICT set: a preset dictionary is refused",
            zlib_header(fdict=True) + adler32(b"dictionary"),
        ),
        ("zlib-header-cm-7", "compression method 7 instead of 8", zlib_header(cmf=0x77)),
        ("zlib-header-cinfo-8", "CINFO 8: a 64 KiB window", zlib_header(cmf=0x88)),
        (
            "zlib-header-fcheck-wrong",
            "CMF*256+FLG is not a multiple of 31",
            zlib_header(fcheck_ok=False),
        ),
    ]
    for name, summary, zhead in headers:
        assert_refused(zhead + deflate)
        cases.append(fail(name, summary, head + zhead + deflate, head, ERR_DEFLATE))

    # A stored block takes the body to file offset 8192 exactly, ending
    # inside a line; the fault comes in the second read, after the rest of
    # the text, which is shorter than a piece.
    def first_read_then(fault_name, summary, rest_of_stream):
        zhead = zlib_header()
        stored_len = READ_SIZE - len(head) - len(zhead) - 5
        text = inventory_lines(240)
        first, second = text[:stored_len], text[stored_len:]
        assert not first.endswith(b"\n") and b"\n" in first
        assert len(second) < READ_SIZE
        data = head + zhead + stored_block(first) + rest_of_stream(first, second)
        assert len(head + zhead + stored_block(first)) == READ_SIZE
        assert READ_SIZE < len(data) < 2 * READ_SIZE
        assert zlib.decompressobj().decompress(data[len(head) : READ_SIZE]) == first
        return fail(fault_name, summary, data, head + complete_lines(first), ERR_DEFLATE), data

    def bad_checksum(first, second):
        trailer = (zlib.adler32(first + second) ^ 1).to_bytes(4, "big")
        return raw_deflate(second) + trailer

    case, data = first_read_then(
        "zlib-adler32-mismatch",
        "wrong checksum: the complete lines of the first piece are written",
        bad_checksum,
    )
    assert_refused(data[len(head) :], "incorrect data check")
    cases.append(case)

    # BFINAL 1, BTYPE 3: a block type that does not exist.
    case, data = first_read_then(
        "zlib-invalid-block-type-in-second-piece",
        "block type 3 after a first piece: its complete lines are written",
        lambda first, second: b"\x07" + second,
    )
    assert_refused(data[len(head) :], "invalid block type")
    cases.append(case)

    # Text, then a match that reaches 24577 bytes back, past the start of
    # the text; all inside the first read.
    text = inventory_lines(30)
    bits = BitWriter()
    bits.value(1, 1)  # BFINAL
    bits.value(1, 2)  # BTYPE 1: fixed codes
    for byte in b"ok":
        bits.fixed_literal(byte)
    bits.code(1, 7)  # length code 257: length 3
    bits.code(29, 5)  # distance code 29: 24577 + extra bits
    bits.value(0, 13)
    bits.code(0, 7)  # end of block
    stream = zlib_header() + stored_block(text) + bits.to_bytes() + adler32(text)
    assert len(head + stream) < READ_SIZE
    assert_refused(stream, "invalid distance too far back")
    cases.append(
        fail(
            "zlib-distance-too-far-in-first-piece",
            "a match before the start of the text: the first piece fails whole",
            head + stream,
            head,
            ERR_DEFLATE,
        )
    )

    # The whole stream in the first read, decoded text over 70 KiB, wrong
    # checksum. Which piece fails depends on the decompressor.
    text = inventory_lines(1500, digest=0)
    stream = zlib.compress(text, 9)
    stream = stream[:-4] + (zlib.adler32(text) ^ 0x10000).to_bytes(4, "big")
    assert len(head + stream) < READ_SIZE
    assert_refused(stream, "incorrect data check")
    certain = complete_lines(text[: len(text) - DECODER_WINDOW - READ_SIZE])
    assert len(certain) > 3 * READ_SIZE
    cases.append(
        Case(
            "zlib-adler32-mismatch-whole-stream-in-one-read",
            "wrong checksum on 70 KiB of text; only a prefix of the output is certain",
            head + stream,
            stdout_prefix=head + certain,
            stderr=ERR_DEFLATE,
            status=1,
        )
    )
    return cases


class ModelMismatch(Exception):
    pass


def check_against_model(case):
    """Holds a fixture's expectation to the independent model of the conversion."""
    want = expected_conversion(case.data)
    problems = []
    if case.status != want.status:
        problems.append("status %d, the model says %d" % (case.status, want.status))
    if want.stderr is not None and case.stderr != want.stderr:
        problems.append("stderr %r, the model says %r" % (case.stderr, want.stderr))
    if case.stdout is not None:
        if not want.allows_stdout(case.stdout):
            problems.append("stdout is not one the model allows")
    elif want.candidate_lines is None:
        if not want.stdout.startswith(case.stdout_prefix):
            problems.append("stdout-prefix does not begin the model's stdout")
    elif not want.allows_stdout(case.stdout_prefix):
        problems.append("stdout-prefix is not one the model allows")
    if problems:
        raise ModelMismatch("%s: %s" % (case.name, "; ".join(problems)))


def all_cases():
    cases = make_header_cases() + make_plain_cases() + make_zlib_cases()
    names = [c.name for c in cases]
    assert len(names) == len(set(names)), "duplicate fixture names"
    for case in cases:
        check_against_model(case)
    return cases


SUFFIXES = (".inv", ".stdout", ".stdout-prefix", ".stderr", ".status")


def is_generated(entry):
    return entry.endswith(SUFFIXES) or entry == "README.md"


def fixture_files(cases):
    """{file name: content} of every file the script writes into the fixture folder."""
    wanted = {}
    for c in cases:
        wanted[c.name + ".inv"] = c.data
        if c.stdout is not None:
            wanted[c.name + ".stdout"] = c.stdout
        else:
            wanted[c.name + ".stdout-prefix"] = c.stdout_prefix
        wanted[c.name + ".stderr"] = c.stderr
        wanted[c.name + ".status"] = b"%d\n" % c.status
    listing = [
        "# Fault fixtures\n\n",
        "Generated by `tools/make_fixtures.py`; do not edit by hand.\n",
        "Each `<name>.inv` comes with `<name>.stdout` (or `.stdout-prefix`,\n",
        "when only a prefix of the output is certain), `.stderr` and\n",
        "`.status`. Run the script again after changing it.\n",
        "Compressed with zlib %s.\n\n" % zlib.ZLIB_RUNTIME_VERSION,
    ]
    listing += ["- `%s`: %s\n" % (c.name, c.summary) for c in cases]
    wanted["README.md"] = "".join(listing).encode("utf-8")
    return wanted


def write_files(wanted, directory):
    os.makedirs(directory, exist_ok=True)
    # Leftovers of fixtures that were renamed or dropped.
    for entry in os.listdir(directory):
        if entry not in wanted and is_generated(entry):
            os.remove(os.path.join(directory, entry))
    for entry, content in sorted(wanted.items()):
        with open(os.path.join(directory, entry), "wb") as f:
            f.write(content)


def check(cases):
    """Regenerates into a temporary folder and compares with the committed fixtures."""
    wanted = fixture_files(cases)
    committed = {e for e in os.listdir(CASES_DIR) if is_generated(e)}
    with tempfile.TemporaryDirectory(prefix="kestrola-fixtures-") as scratch:
        write_files(wanted, scratch)
        changed = sorted(
            e
            for e in committed & set(wanted)
            if not filecmp.cmp(os.path.join(scratch, e), os.path.join(CASES_DIR, e), shallow=False)
        )
    missing = sorted(set(wanted) - committed)
    extra = sorted(committed - set(wanted))
    shown = os.path.relpath(CASES_DIR, REPO)
    if not (changed or missing or extra):
        print("%s: %d fixtures, as generated" % (shown, len(cases)))
        return 0
    print("%s differs from what tools/make_fixtures.py generates:" % shown, file=sys.stderr)
    for label, entries in (("differs", changed), ("missing", missing), ("not generated", extra)):
        for entry in entries:
            print("  %-13s %s" % (label, entry), file=sys.stderr)
    print(
        "Run tools/make_fixtures.py and commit the result (generated here with zlib %s; "
        "README.md there names the zlib of the committed files)." % zlib.ZLIB_RUNTIME_VERSION,
        file=sys.stderr,
    )
    return 1


def main(argv):
    options = argv[1:]
    unknown = [o for o in options if o not in ("--list", "--check")]
    if unknown or len(options) > 1:
        print("usage: tools/make_fixtures.py [--list | --check]", file=sys.stderr)
        return 2
    try:
        cases = all_cases()
    except ModelMismatch as e:
        print(
            "tools/make_fixtures.py: an expectation disagrees with the model of the "
            "conversion: %s" % e,
            file=sys.stderr,
        )
        return 1
    if options == ["--list"]:
        for c in cases:
            print("%-50s %s" % (c.name, c.summary))
        return 0
    if options == ["--check"]:
        return check(cases)
    write_files(fixture_files(cases), CASES_DIR)
    total = sum(os.path.getsize(os.path.join(CASES_DIR, e)) for e in os.listdir(CASES_DIR))
    print("%d fixtures, %d bytes in %s" % (len(cases), total, CASES_DIR))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
