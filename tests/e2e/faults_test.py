"""Faults from outside the process, against the real binary.

Paths that are not regular files, an unreadable file, a full device, a pipe closed before the
first write, and failing or interrupted system calls injected with strace (a reader that goes away
while the program writes: platform_test). Each case checks the exit status and both
streams byte for byte.

Run: python3 tests/e2e/faults_test.py --binary build/dev/kestrola
"""

import os
import shutil
import socket
import subprocess
import unittest

import e2e_support as e2e
from e2e_support import needs_native_linux

PROJECT = "Faults"
HEADER = e2e.inventory_header(PROJECT)


# Names that are not UTF-8 reach the program as the bytes they are.
C_LOCALE = e2e.clean_environment(LC_ALL="C")


def error_line(text):
    return b"Error: " + text.encode() + b"\n"


class Fixture(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-faults-"

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        self.small = self.write(
            "small.inv", e2e.inventory(e2e.numbered_entries(3), PROJECT, level=9)
        )
        self.expected_small = HEADER + e2e.numbered_entries(3)


class NotARegularFile(Fixture):
    @needs_native_linux("a FIFO, a socket and Linux device files")
    def test_paths_that_fail_the_check(self):
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        dangling = os.path.join(self.dir, "dangling")
        os.symlink(os.path.join(self.dir, "nowhere"), dangling)
        loop = os.path.join(self.dir, "loop")
        os.symlink(loop, loop)
        sock_path = os.path.join(self.dir, "sock")
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(sock_path)
        self.addCleanup(sock.close)
        cases = [
            # (argument, text shown in the report)
            (self.dir, self.dir),  # a directory
            (os.path.join(self.dir, "missing.inv"),) * 2,  # does not exist
            (fifo, fifo),  # a FIFO is never opened
            (dangling, dangling),  # the link's target is missing
            (loop, loop),  # a loop of links
            (sock_path, sock_path),  # a socket
            ("/dev/null", "/dev/null"),  # a character device
            ("/dev/stdin", "/dev/stdin"),  # the process's own standard input
            (self.small + "/x", self.small + "/x"),  # a file used as a directory
            ("x" * 5000, "x" * 5000),  # a name too long for the system
        ]
        for argument, shown in cases:
            with self.subTest(argument=argument[:80]):
                status, out, err = e2e.run_binary([argument], env=C_LOCALE)
                self.assertEqual(
                    (status, out, err), (1, b"", error_line('ArgNotAFile("%s")' % shown))
                )

    def test_relative_path_is_reported_as_passed(self):
        status, out, err = e2e.run_binary(["missing.inv"], cwd=self.dir, env=C_LOCALE)
        self.assertEqual((status, out, err), (1, b"", error_line('ArgNotAFile("missing.inv")')))

    def test_path_bytes_are_escaped_or_replaced_in_the_report(self):
        cases = [
            (b"bad\xffname.inv", 'ArgNotAFile("bad\ufffdname.inv")'),
            (b"\xc0\x80", 'ArgNotAFile("\ufffd\ufffd")'),
            (b'a"b', r'ArgNotAFile("a\"b")'),
            (b"back\\slash", r'ArgNotAFile("back\\slash")'),
            (b"it's", 'ArgNotAFile("it\'s")'),
            (b"tab\there", r'ArgNotAFile("tab\there")'),
            (b"esc\x1bhere", r'ArgNotAFile("esc\u{1b}here")'),
        ]
        for name, report in cases:
            with self.subTest(name=name):
                status, out, err = e2e.run_binary([name], cwd=self.dir, env=C_LOCALE)
                self.assertEqual((status, out, err), (1, b"", error_line(report)))

    def test_links_to_regular_files_and_non_utf8_names_convert(self):
        link = os.path.join(self.dir, "link.inv")
        os.symlink(self.small, link)
        odd = os.path.join(self.dir.encode(), b"odd\xff.inv")
        os.link(self.small, odd)
        for path in (link, odd):
            with self.subTest(path=path):
                self.assertEqual(
                    e2e.run_binary([path], env=C_LOCALE), (0, self.expected_small, b"")
                )


@needs_native_linux("setpriv")
@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
class Unreadable(Fixture):
    def test_permission_denied_on_open(self):
        os.chmod(self.small, 0o600)  # owned by root: the status query passes, the open fails
        status, out, err = e2e.run_binary(
            [self.small],
            prefix=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
            env=C_LOCALE,
        )
        self.assertEqual(
            (status, out, err),
            (
                1,
                b"",
                error_line(
                    'IoError(Os { code: 13, kind: PermissionDenied, message: "Permission denied" })'
                ),
            ),
        )


class OutputFaults(Fixture):
    @needs_native_linux("/dev/full")
    def test_full_device(self):
        with open("/dev/full", "wb") as full:
            status, _, err = e2e.run_binary([self.small], stdout=full, env=C_LOCALE)
        self.assertEqual(
            (status, err),
            (
                1,
                error_line(
                    "IoError(Os { code: 28, kind: StorageFull, "
                    'message: "No space left on device" })'
                ),
            ),
        )

    def test_pipe_already_closed(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            status, _, err = e2e.run_binary([self.small], stdout=write_end, env=C_LOCALE)
        finally:
            os.close(write_end)
        self.assertEqual((status, err), (0, b""))

    @needs_native_linux("/dev/full")
    def test_failed_report_leaves_the_status_at_1(self):
        with open("/dev/full", "wb") as full:
            status, out, _ = e2e.run_binary(
                [os.path.join(self.dir, "missing")], stderr=full, env=C_LOCALE
            )
        self.assertEqual((status, out), (1, b""))

    def test_unterminated_header_reaches_stdout_after_the_report(self):
        # The file ends inside line 1: the report goes out first, the buffered line at exit.
        path = self.write("abc", b"abc")
        status, combined, _ = e2e.run_binary([path], stderr=subprocess.STDOUT, env=C_LOCALE)
        self.assertEqual((status, combined), (1, b'Error: UnknownEncoding("")\nabc'))


@needs_native_linux("strace")
@unittest.skipUnless(shutil.which("strace"), "needs strace")
@unittest.skipIf(
    os.environ.get("KESTROLA_SANITIZED"),
    "sanitizer runtimes make system calls of their own that the injections would hit",
)
class InjectedSystemCallFaults(Fixture):
    """strace -P limits the injection to calls on the inventory file; writes are only ours."""

    def strace(self, *rules, path=None):
        prefix = ["strace", "-f", "-o", "/dev/null"]
        if path:
            prefix += ["-P", path]
        for rule in rules:
            prefix += ["-e", rule]
        return prefix

    def test_read_fails_with_eio(self):
        prefix = self.strace("trace=read", "inject=read:error=EIO:when=1", path=self.small)
        self.assertEqual(
            e2e.run_binary([self.small], prefix=prefix, env=C_LOCALE),
            (
                1,
                b"",
                error_line(
                    'IoError(Os { code: 5, kind: Uncategorized, message: "Input/output error" })'
                ),
            ),
        )

    def test_read_fails_mid_file_after_earlier_lines(self):
        # A body bigger than one 8 KiB read: the second read fails after the first was converted.
        big = self.write("big.inv", e2e.inventory(e2e.numbered_entries(20000), PROJECT, level=9))
        prefix = self.strace("trace=read", "inject=read:error=EIO:when=2", path=big)
        status, out, err = e2e.run_binary([big], prefix=prefix, env=C_LOCALE)
        self.assertEqual(
            (status, err),
            (
                1,
                error_line(
                    'IoError(Os { code: 5, kind: Uncategorized, message: "Input/output error" })'
                ),
            ),
        )
        expected = HEADER + e2e.numbered_entries(20000)
        self.assertTrue(expected.startswith(out) and out.endswith(b"\n") and len(out) > len(HEADER))

    def test_interrupted_reads_and_writes_are_repeated(self):
        rules = [
            ("trace=read", "inject=read:error=EINTR:when=1..5", self.small),
            ("trace=write", "inject=write:error=EINTR:when=1..7", None),
            ("trace=open,openat", "inject=openat:error=EINTR:when=1", self.small),
        ]
        for trace, inject, path in rules:
            with self.subTest(inject=inject):
                self.assertEqual(
                    e2e.run_binary(
                        [self.small], prefix=self.strace(trace, inject, path=path), env=C_LOCALE
                    ),
                    (0, self.expected_small, b""),
                )

    def test_file_vanishing_between_check_and_open(self):
        prefix = self.strace(
            "trace=open,openat", "inject=openat:error=ENOENT:when=1", path=self.small
        )
        self.assertEqual(
            e2e.run_binary([self.small], prefix=prefix, env=C_LOCALE),
            (
                1,
                b"",
                error_line(
                    'IoError(Os { code: 2, kind: NotFound, message: "No such file or directory" })'
                ),
            ),
        )

    def test_failed_last_write_of_buffered_output_is_ignored(self):
        # Line 4 ends the file without a terminator, so it waits in the buffer until the end of
        # the run; that fourth write fails, and the successful run stays successful.
        path = self.write("unterminated.inv", b"1\n2\n3\nplain-text")
        prefix = self.strace("trace=write", "inject=write:error=ENOSPC:when=4")
        self.assertEqual(
            e2e.run_binary([path], prefix=prefix, env=C_LOCALE), (0, b"1\n2\n3\n", b"")
        )

    def test_write_accepting_zero_bytes(self):
        prefix = self.strace("trace=write", "inject=write:retval=0:when=1")
        self.assertEqual(
            e2e.run_binary([self.small], prefix=prefix, env=C_LOCALE),
            (
                1,
                b"",
                error_line(
                    'IoError(Error { kind: WriteZero, message: "failed to write whole buffer" })'
                ),
            ),
        )

    def test_write_accepting_zero_bytes_while_emptying_the_buffer(self):
        # A short body line waits in the buffer until its "\n" empties it. The refused line stays
        # buffered, and the end of the run writes it out after the report.
        prefix = self.strace("trace=write", "inject=write:retval=0:when=5")
        status, out, err = e2e.run_binary([self.small], prefix=prefix, env=C_LOCALE)
        first_line = e2e.numbered_entries(1)
        self.assertEqual(
            (status, out, err),
            (
                1,
                HEADER + first_line,
                error_line(
                    "IoError(Error { kind: WriteZero, "
                    'message: "failed to write the buffered data" })'
                ),
            ),
        )

    def test_broken_pipe_injected_at_each_stage(self):
        # Header, first body line, last body line: always status 0 and a silent standard error.
        for when in (1, 4, 5, 7):
            with self.subTest(write=when):
                prefix = self.strace("trace=write", "inject=write:error=EPIPE:when=%d" % when)
                status, _, err = e2e.run_binary([self.small], prefix=prefix, env=C_LOCALE)
                self.assertEqual((status, err), (0, b""))

    def test_one_write_per_output_line(self):
        log = os.path.join(self.dir, "trace")
        prefix = ["strace", "-f", "-o", log, "-e", "trace=write"]
        status, _, _ = e2e.run_binary(
            [self.small], prefix=prefix, stdout=subprocess.DEVNULL, env=C_LOCALE
        )
        self.assertEqual(status, 0)
        with open(log) as f:
            writes = [line for line in f if " write(1," in line]
        self.assertEqual(len(writes), 4 + 3)


if __name__ == "__main__":
    e2e.main()
