"""End-to-end tests of the command line: parse outcomes, help, version, usage errors and colour.

Runs the real binary with a controlled environment (no colour variables inherited) and compares
exit status, standard output and standard error byte for byte. Colour on a terminal is tested under
a pseudo-terminal.
"""

import errno
import os
import select
import subprocess
import tty
import unittest

import e2e_support as e2e
from e2e_support import clean_environment, needs_native_linux

REPLACEMENT = "\ufffd".encode()
CLOSING = b"\n\nFor more information, try '--help'.\n"

# The help text as the program prints it, plain and styled: the golden files the unit tests of its
# rendering (tests/unit/help_text_test.cc) compare with too.
DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
with open(os.path.join(DATA_DIR, "help.txt"), "rb") as golden:
    PLAIN_HELP = golden.read()
with open(os.path.join(DATA_DIR, "help_styled.txt"), "rb") as golden:
    STYLED_HELP = golden.read()

# The project's version, which the build hands over (tests/CMakeLists.txt); set KESTROLA_VERSION to
# run this script alone.
VERSION = b"kestrola %s\n" % os.environ["KESTROLA_VERSION"].encode()

# The usage errors with the program started as "kestrola", colour off.
COMPLETE_MESSAGES = [
    (
        [],
        b"error: the following required arguments were not provided:\n  <FILE>\n\n"
        b"Usage: kestrola <FILE>" + CLOSING,
    ),
    (["a", "b"], b"error: unexpected argument 'b' found\n\nUsage: kestrola <FILE>" + CLOSING),
    (
        ["--foo"],
        b"error: unexpected argument '--foo' found\n\n"
        b"  tip: to pass '--foo' as a value, use '-- --foo'\n\n"
        b"Usage: kestrola <FILE>" + CLOSING,
    ),
    (
        ["-x"],
        b"error: unexpected argument '-x' found\n\n"
        b"  tip: to pass '-x' as a value, use '-- -x'\n\n"
        b"Usage: kestrola <FILE>" + CLOSING,
    ),
    (
        ["--hepl"],
        b"error: unexpected argument '--hepl' found\n\n"
        b"  tip: a similar argument exists: '--help'\n\n"
        b"Usage: kestrola --help <FILE>" + CLOSING,
    ),
    (
        ["--version=1"],
        b"error: unexpected value '1' for '--version' found; no more were expected"
        b"\n\nUsage: kestrola --version <FILE>" + CLOSING,
    ),
    ([""], b"error: a value is required for '<FILE>' but none was supplied" + CLOSING),
]

STYLED_FOO_MESSAGE = (
    b"\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--foo\x1b[0m' found\n\n"
    b"  \x1b[32mtip:\x1b[0m to pass '\x1b[33m--foo\x1b[0m' as a value, use "
    b"'\x1b[32m-- --foo\x1b[0m'\n\n"
    b"\x1b[1m\x1b[4mUsage:\x1b[0m \x1b[1mkestrola\x1b[0m <FILE>\n\n"
    b"For more information, try '\x1b[1m--help\x1b[0m'.\n"
)

INVENTORY_HEADER = e2e.inventory_header("demo")
INVENTORY_BODY = b"demo py:module 0 index.html#module-demo -\n"


def read_until_closed(fd):
    chunks = []
    while True:
        select.select([fd], [], [], 10)
        try:
            chunk = os.read(fd, 4096)
        except OSError as error:  # EIO once every slave descriptor is closed
            if error.errno == errno.EIO:
                break
            raise
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks)


def run_on_terminal(arguments, environment, stream):
    """Runs the binary with `stream` ("stdout" or "stderr") on a pseudo-terminal and the other one
    on a pipe. Returns (status, terminal bytes, pipe bytes)."""
    master, slave = os.openpty()
    # Raw mode: the terminal passes bytes through unchanged ("\n" stays "\n").
    tty.setraw(slave)
    try:
        redirect = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE}
        redirect[stream] = slave
        process = e2e.start_binary(arguments, env=environment, **redirect)
        os.close(slave)
        slave = None
        on_terminal = read_until_closed(master)
        piped = (process.stderr if stream == "stdout" else process.stdout).read()
        status = process.wait(timeout=10)
        for pipe in (process.stdout, process.stderr):
            if pipe:
                pipe.close()
        return status, on_terminal, piped
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)


class Workspace(e2e.ScratchFolderCase):
    """Tests that need a directory of their own."""

    scratch_prefix = "kestrola-cli-"

    def write_inventory(self, name):
        return self.write(name, e2e.inventory(INVENTORY_BODY, "demo"))

    def link_binary(self, name):
        link = self.path(name)
        os.symlink(e2e.BINARY, link)
        return link


class CompleteMessages(unittest.TestCase):
    def test_each_message_byte_for_byte(self):
        for arguments, message in COMPLETE_MESSAGES:
            with self.subTest(arguments=arguments):
                result = e2e.run_binary(arguments)
                self.assertEqual(result.status, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, message)

    def test_coloured_message_when_forced(self):
        result = e2e.run_binary(["--foo"], env=clean_environment(CLICOLOR_FORCE="1"))
        self.assertEqual(
            (result.status, result.stdout, result.stderr), (2, b"", STYLED_FOO_MESSAGE)
        )


class OutcomesAtAGlance(Workspace):
    def assert_help(self, arguments):
        result = e2e.run_binary(arguments)
        self.assertEqual((result.status, result.stdout, result.stderr), (0, PLAIN_HELP, b""))

    def assert_version(self, arguments):
        result = e2e.run_binary(arguments)
        self.assertEqual((result.status, result.stdout, result.stderr), (0, VERSION, b""))

    def assert_usage_error(self, arguments, first_line):
        result = e2e.run_binary(arguments)
        self.assertEqual(result.status, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.split(b"\n")[0], first_line)

    def assert_not_a_file(self, arguments, shown_path):
        """Parsed: the path reached the core, which found no such file in an empty directory."""
        result = e2e.run_binary(arguments, cwd=self.dir)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b'Error: ArgNotAFile("' + shown_path + b'")\n')

    def assert_converted(self, arguments):
        result = e2e.run_binary(arguments, cwd=self.dir)
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(result.stdout, INVENTORY_HEADER + INVENTORY_BODY)

    def test_missing_file(self):
        self.assert_usage_error([], b"error: the following required arguments were not provided:")
        self.assert_usage_error(
            ["--"], b"error: the following required arguments were not provided:"
        )

    def test_parsed(self):
        self.assert_not_a_file(["objects.inv"], b"objects.inv")
        self.write_inventory("objects.inv")
        self.assert_converted(["objects.inv"])
        # "--" makes a flag a value; "-" is a path, not standard input.
        self.assert_not_a_file(["--", "--help"], b"--help")
        self.assert_not_a_file(["-"], b"-")
        self.write_inventory("-")
        self.assert_converted(["-"])

    def test_surplus_values(self):
        self.assert_usage_error(["a", "b"], b"error: unexpected argument 'b' found")
        self.assert_usage_error(["", "b"], b"error: unexpected argument 'b' found")
        self.assert_usage_error(["--", "-x", "y"], b"error: unexpected argument 'y' found")

    def test_help_requests(self):
        for arguments in (
            ["--help"],
            ["-h"],
            ["a", "--help"],
            ["--help", "--bogus"],
            ["-hV"],
            ["--help", ""],
        ):
            with self.subTest(arguments=arguments):
                self.assert_help(arguments)

    def test_version_requests(self):
        for arguments in (["-V"], ["--version"], ["-V=3"], ["-Vh"]):
            with self.subTest(arguments=arguments):
                self.assert_version(arguments)

    def test_unknown_flags(self):
        self.assert_usage_error(
            ["--bogus", "--help"], b"error: unexpected argument '--bogus' found"
        )
        self.assert_usage_error(["--hepl"], b"error: unexpected argument '--hepl' found")
        self.assert_usage_error(["-x"], b"error: unexpected argument '-x' found")
        self.assert_usage_error(["-1"], b"error: unexpected argument '-1' found")

    def test_unexpected_values(self):
        self.assert_usage_error(
            ["--version=1"],
            b"error: unexpected value '1' for '--version' found; no more were expected",
        )
        self.assert_usage_error(
            ["--help="], b"error: unexpected value '' for '--help' found; no more were expected"
        )

    def test_empty_values(self):
        for arguments in ([""], ["", "--help"]):
            with self.subTest(arguments=arguments):
                self.assert_usage_error(
                    arguments, b"error: a value is required for '<FILE>' but none was supplied"
                )


class HelpAndVersion(Workspace):
    def test_help_is_plain_off_a_terminal(self):
        result = e2e.run_binary(["--help"])
        self.assertEqual((result.status, result.stdout, result.stderr), (0, PLAIN_HELP, b""))
        self.assertNotIn(b"\x1b", result.stdout)

    def test_help_is_styled_when_forced(self):
        result = e2e.run_binary(["--help"], env=clean_environment(CLICOLOR_FORCE="1"))
        self.assertEqual((result.status, result.stdout, result.stderr), (0, STYLED_HELP, b""))

    def test_short_and_long_help_are_identical(self):
        for settings in ({}, {"CLICOLOR_FORCE": "1"}):
            environment = clean_environment(**settings)
            with self.subTest(settings=settings):
                short, long = e2e.run_binary(["-h"], env=environment), e2e.run_binary(
                    ["--help"], env=environment
                )
                self.assertEqual(
                    (short.status, short.stdout, short.stderr),
                    (long.status, long.stdout, long.stderr),
                )

    def test_link_with_another_name(self):
        link = self.link_binary("vad2ava")
        result = e2e.run_binary(["--help"], program=link)
        self.assertEqual(result.stdout, PLAIN_HELP.replace(b"Usage: kestrola", b"Usage: vad2ava"))
        for flag in ("-V", "--version"):
            with self.subTest(flag=flag):
                result = e2e.run_binary([flag], program=link)
                self.assertEqual((result.status, result.stdout, result.stderr), (0, VERSION, b""))
        result = e2e.run_binary(["a", "b"], program=link)
        self.assertEqual(
            result.stderr,
            b"error: unexpected argument 'b' found\n\n" b"Usage: vad2ava <FILE>" + CLOSING,
        )

    def test_help_and_version_to_a_closed_pipe(self):
        for flag in ("--help", "--version"):
            with self.subTest(flag=flag):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    result = e2e.run_binary([flag], stdout=writer)
                finally:
                    os.close(writer)
                self.assertEqual((result.status, result.stderr), (0, b""))

    @needs_native_linux("/dev/full")
    def test_help_to_a_full_device(self):
        with open("/dev/full", "wb") as full:
            result = e2e.run_binary(["--help"], stdout=full)
        self.assertEqual((result.status, result.stderr), (0, b""))

    @needs_native_linux("a closed standard error descriptor")
    def test_usage_error_with_standard_error_closed(self):
        result = e2e.run_binary(["--foo"], stderr=None, preexec_fn=lambda: os.close(2))
        self.assertEqual((result.status, result.stdout), (2, b""))


@needs_native_linux("exec_with_argv")
class ArgumentVector(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not e2e.EXEC_HELPER:
            raise unittest.SkipTest("needs the exec_with_argv helper: --exec-helper PATH")

    def test_empty_vector(self):
        result = e2e.run_with_vector([])
        self.assertEqual((result.status, result.stdout), (2, b""))
        self.assertEqual(result.stderr, COMPLETE_MESSAGES[0][1])

    def test_odd_first_elements(self):
        cases = [
            (b"/usr/local/bin/kestrola", b"kestrola"),
            (b"bin/kestrola/", b"kestrola"),
            (b"./kestrola", b"kestrola"),
            (b"/opt/vad2ava", b"vad2ava"),
            (b"", b"kestrola"),
            (b"/", b"kestrola"),
            (b".", b"kestrola"),
            (b"..", b"kestrola"),
            (b"a/..", b"kestrola"),
            (b"bin/k\xffl", b"kestrola"),
        ]
        for first, name in cases:
            with self.subTest(first=first):
                result = e2e.run_with_vector([first, "--help"])
                self.assertEqual(result.status, 0)
                self.assertEqual(result.stdout.split(b"\n")[2], b"Usage: " + name + b" <FILE>")
                version = e2e.run_with_vector([first, "--version"])
                self.assertEqual(version.stdout, VERSION)

    def test_first_element_is_never_an_argument(self):
        # Alone (argc 1), the first element is only the name shown in the usage line, even when
        # it looks like a flag: the file is missing.
        cases = [
            (b"--help", b"Usage: --help <FILE>"),
            (b"/opt/othername", b"Usage: othername <FILE>"),
        ]
        for first, usage in cases:
            with self.subTest(first=first):
                result = e2e.run_with_vector([first])
                self.assertEqual((result.status, result.stdout), (2, b""))
                self.assertEqual(
                    result.stderr,
                    b"error: the following required arguments were not provided:\n"
                    b"  <FILE>\n\n" + usage + CLOSING,
                )


class NonUtf8(Workspace):
    def test_path_is_kept_byte_for_byte(self):
        self.write_inventory(b"\xff")
        result = e2e.run_binary([b"\xff"], cwd=self.dir)
        self.assertEqual((result.status, result.stderr), (0, b""))
        self.assertEqual(result.stdout, INVENTORY_HEADER + INVENTORY_BODY)

    def test_messages_show_replacement_characters(self):
        cases = [
            (["a", b"\xff"], b"error: unexpected argument '" + REPLACEMENT + b"' found"),
            ([b"--\xff"], b"error: unexpected argument '--" + REPLACEMENT + b"' found"),
            ([b"-\xff"], b"error: unexpected argument '-" + REPLACEMENT + b"' found"),
            (
                [b"--version=\xfe"],
                b"error: unexpected value '" + REPLACEMENT + b"' for '--version' found; "
                b"no more were expected",
            ),
        ]
        for arguments, first_line in cases:
            with self.subTest(arguments=arguments):
                result = e2e.run_binary(arguments)
                self.assertEqual(result.status, 2)
                self.assertEqual(result.stderr.split(b"\n")[0], first_line)
        # No suggestion for U+FFFD: the value tip instead.
        result = e2e.run_binary([b"--\xff"])
        self.assertIn(
            b"  tip: to pass '--" + REPLACEMENT + b"' as a value, use '-- --" + REPLACEMENT + b"'",
            result.stderr,
        )


class ControlCharactersOfTheUser(unittest.TestCase):
    def test_removed_with_colour_off(self):
        cases = [
            (["--\x1b[31mx"], b"error: unexpected argument '--x' found"),
            (["a", "a\x07b"], b"error: unexpected argument 'ab' found"),
            (["a", "\x1b]0;title\x07x"], b"error: unexpected argument 'x' found"),
        ]
        for arguments, first_line in cases:
            with self.subTest(arguments=arguments):
                result = e2e.run_binary(arguments)
                self.assertEqual(result.status, 2)
                self.assertNotIn(b"\x1b", result.stderr)
                self.assertNotIn(b"\x07", result.stderr)
                self.assertEqual(result.stderr.split(b"\n")[0], first_line)

    def test_passed_through_with_colour_on(self):
        result = e2e.run_binary(["a", "a\x07b"], env=clean_environment(CLICOLOR_FORCE="1"))
        self.assertIn(b"'\x1b[33ma\x07b\x1b[0m'", result.stderr)


@needs_native_linux("a pseudo-terminal")
class Terminal(unittest.TestCase):
    def help_on_terminal(self, **settings):
        status, on_terminal, piped = run_on_terminal(
            ["--help"], clean_environment(**settings), "stdout"
        )
        self.assertEqual((status, piped), (0, b""))
        return on_terminal

    def test_colour_table_rows(self):
        rows = [
            ({}, PLAIN_HELP),  # TERM missing
            ({"TERM": "xterm-256color"}, STYLED_HELP),
            ({"TERM": "dumb"}, PLAIN_HELP),
            ({"TERM": ""}, STYLED_HELP),  # empty is not dumb
            ({"TERM": "xterm-256color", "NO_COLOR": "1"}, PLAIN_HELP),
            ({"TERM": "xterm-256color", "NO_COLOR": ""}, STYLED_HELP),
            ({"CLICOLOR_FORCE": "1", "NO_COLOR": "1"}, PLAIN_HELP),
            ({"CLICOLOR": "0", "TERM": "xterm-256color"}, PLAIN_HELP),
            ({"CLICOLOR": "1", "TERM": "dumb"}, STYLED_HELP),
            ({"CLICOLOR": ""}, STYLED_HELP),
            ({"CI": ""}, STYLED_HELP),
        ]
        for settings, expected in rows:
            with self.subTest(settings=settings):
                self.assertEqual(self.help_on_terminal(**settings), expected)

    def test_piped_rows(self):
        rows = [
            ({"TERM": "xterm-256color"}, PLAIN_HELP),
            ({"CLICOLOR_FORCE": "0"}, STYLED_HELP),
            ({"CLICOLOR": "0", "CLICOLOR_FORCE": "1"}, STYLED_HELP),
            ({"CI": "true"}, PLAIN_HELP),
        ]
        for settings, expected in rows:
            with self.subTest(settings=settings):
                self.assertEqual(
                    e2e.run_binary(["--help"], env=clean_environment(**settings)).stdout, expected
                )

    def test_each_stream_decides_for_itself(self):
        environment = clean_environment(TERM="xterm-256color")
        # Standard error on the terminal, standard output piped.
        status, on_terminal, piped = run_on_terminal(["--help"], environment, "stderr")
        self.assertEqual((status, piped, on_terminal), (0, PLAIN_HELP, b""))
        status, on_terminal, piped = run_on_terminal(["--foo"], environment, "stderr")
        self.assertEqual((status, piped, on_terminal), (2, b"", STYLED_FOO_MESSAGE))
        # The reverse: the usage error goes to a pipe and comes out plain.
        status, on_terminal, piped = run_on_terminal(["--foo"], environment, "stdout")
        self.assertEqual((status, on_terminal), (2, b""))
        self.assertEqual(piped, COMPLETE_MESSAGES[2][1])

    def test_usage_error_on_a_dumb_terminal_or_with_no_color(self):
        for settings in ({"TERM": "dumb"}, {"TERM": "xterm-256color", "NO_COLOR": "1"}):
            with self.subTest(settings=settings):
                status, on_terminal, _ = run_on_terminal(
                    ["--foo"], clean_environment(**settings), "stderr"
                )
                self.assertEqual((status, on_terminal), (2, COMPLETE_MESSAGES[2][1]))


if __name__ == "__main__":
    e2e.main()
