"""What the end-to-end tests share, and what the fixture generator and the benchmarks reuse.

- Which binary to run, and how: every script takes the same options (`main`, which also reads
  the few options a script adds), the binary is started through an optional launcher prefix (an
  emulator such as qemu or wine for a cross-built binary), `run_binary` returns its exit status,
  standard output and standard error, and `start_binary` leaves it running for a test that reads
  its output as it comes. Other tools (cmake, groff, dpkg) run through `run_command` and
  `checked`.
- How a run ends (`run_tests`): status 0 when every test ran and passed, 77 when none failed but
  something was skipped (ctest reports that as a skip, and the run lists what and why), 1
  otherwise. ctest runs each test class alone; `--list-tests` names them.
- The environment it runs in: the caller's, without the variables that decide colour
  (`clean_environment`).
- Tests that depend on the native Linux process model (strace, /dev/full, setpriv, FIFOs, a
  pseudo-terminal, exec_with_argv) say so with `needs_native_linux` and skip with the reason on
  another host or when a launcher is set.
- Inventories made on the spot (`inventory`, `numbered_entries`), in a folder of the test's own
  (`ScratchFolderCase`).
- An independent model of what converting an inventory prints (`expected_conversion`), worked out
  from the file's bytes with Python's zlib, never by running the binary, and a readable account
  of where an output parts from it (`describe_difference`).

Standard library only. tools/, bench/ and tests/dist/ import it by putting this folder on
sys.path.
"""

import argparse
import collections
import difflib
import functools
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib

# --- The binary and how it is started -------------------------------------------------------------

# Set by main() from the command line, else from these environment variables.
BINARY = None  # absolute path of the program under test: --binary, $KESTROLA_BINARY
EXEC_HELPER = None  # tests/support/exec_with_argv: --exec-helper, $KESTROLA_EXEC_HELPER
LAUNCHER = []  # argv prefix that runs the binary: --launcher, $KESTROLA_LAUNCHER

# Only a guard against a hung binary, far above any real run time, emulated ones included.
HANG_GUARD_SECONDS = 120

# Styling of help and usage texts depends on these; the conversion must not.
COLOUR_VARIABLES = ("NO_COLOR", "CLICOLOR_FORCE", "CLICOLOR", "TERM", "CI")

Result = collections.namedtuple("Result", "status stdout stderr")


def clean_environment(**settings):
    """The inherited environment without the colour variables, plus `settings`."""
    environment = {
        key: value
        for key, value in os.environ.items()
        if key not in COLOUR_VARIABLES and not key.startswith("CLICOLOR")
    }
    environment.update(settings)
    return environment


def as_bytes(argument):
    return argument if isinstance(argument, bytes) else os.fsencode(argument)


def binary_command(arguments, program=None, prefix=()):
    """The argv that runs the binary (or `program`, e.g. a link to it) with `arguments`: `prefix`
    (a tracer, a change of user), then the launcher, then the program itself."""
    return (
        [as_bytes(a) for a in prefix]
        + [as_bytes(a) for a in LAUNCHER]
        + [as_bytes(program or BINARY)]
        + [as_bytes(a) for a in arguments]
    )


def shell_command(program=None):
    """The binary's command line for a shell (git's textconv runs it through one)."""
    return shlex.join(LAUNCHER + [os.fsdecode(program or BINARY)])


def run_binary(
    arguments,
    stdin=None,
    env=None,
    *,
    program=None,
    prefix=(),
    cwd=None,
    stdout=subprocess.PIPE,
    stderr=subprocess.PIPE,
    **popen,
):
    """Runs the binary with `arguments` after the program path and returns its Result.

    stdin: bytes to feed, a descriptor or file, or None for /dev/null. env: the whole environment,
    by default clean_environment(). stdout, stderr: captured unless redirected elsewhere.
    """
    if isinstance(stdin, bytes):
        popen["input"] = stdin
    else:
        popen["stdin"] = subprocess.DEVNULL if stdin is None else stdin
    completed = subprocess.run(
        binary_command(arguments, program, prefix),
        env=clean_environment() if env is None else env,
        cwd=cwd,
        stdout=stdout,
        stderr=stderr,
        timeout=HANG_GUARD_SECONDS,
        **popen,
    )
    return Result(completed.returncode, completed.stdout, completed.stderr)


def start_binary(arguments, env=None, **popen):
    """Starts the binary with `arguments` and returns its Popen, standard input /dev/null and both
    output streams on pipes unless redirected elsewhere: for a test that reads while it runs."""
    popen.setdefault("stdout", subprocess.PIPE)
    popen.setdefault("stderr", subprocess.PIPE)
    return subprocess.Popen(
        binary_command(arguments),
        env=clean_environment() if env is None else env,
        stdin=subprocess.DEVNULL,
        **popen,
    )


def run_command(args, **kwargs):
    """Runs another program (cmake, groff, dpkg-deb...) with `args` turned into strings; output
    captured unless said otherwise. Returns the CompletedProcess."""
    kwargs.setdefault("capture_output", True)
    return subprocess.run([str(a) for a in args], **kwargs)


def checked(args, **kwargs):
    """run_command that fails the test, with both output streams, unless the program succeeds."""
    proc = run_command(args, **kwargs)
    if proc.returncode != 0:
        raise AssertionError(f"{args} exited {proc.returncode}:\n{proc.stdout}\n{proc.stderr}")
    return proc


def run_with_vector(vector, env=None):
    """Runs the binary with exactly `vector` as its argument vector, argv[0] included (through the
    exec_with_argv helper; only natively, see needs_native_linux)."""
    completed = subprocess.run(
        [EXEC_HELPER, BINARY] + [as_bytes(a) for a in vector],
        env=clean_environment() if env is None else env,
        stdin=subprocess.DEVNULL,
        capture_output=True,
        timeout=HANG_GUARD_SECONDS,
    )
    return Result(completed.returncode, completed.stdout, completed.stderr)


def native_linux_missing(needs):
    """Why a test that needs `needs` cannot run here, or None when it can."""
    if not sys.platform.startswith("linux"):
        return "needs %s: runs only natively on Linux, not on %s" % (needs, sys.platform)
    if LAUNCHER:
        return "needs %s: runs only natively on Linux, not through the launcher %r" % (
            needs,
            shlex.join(LAUNCHER),
        )
    return None


def needs_native_linux(needs):
    """Skips a test method or class, with the reason, unless the binary runs natively on Linux.

    Decided when the test runs: the launcher is only known once main() has read the options.
    """

    def check():
        reason = native_linux_missing(needs)
        if reason:
            raise unittest.SkipTest(reason)

    def decorate(item):
        if isinstance(item, type):
            own = item.__dict__.get("setUpClass")

            def set_up_class(cls):
                check()
                if own is not None:
                    own.__func__(cls)
                else:
                    super(item, cls).setUpClass()

            item.setUpClass = classmethod(set_up_class)
            return item

        @functools.wraps(item)
        def test(*args, **kwargs):
            check()
            return item(*args, **kwargs)

        return test

    return decorate


class ScratchFolderCase(unittest.TestCase):
    """A test case with a folder of its own for the inventories it writes, removed afterwards."""

    scratch_prefix = "kestrola-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.scratch_prefix)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        """`name` inside the folder; bytes when `name` is bytes (a name that is no text)."""
        return os.path.join(os.fsencode(self.dir) if isinstance(name, bytes) else self.dir, name)

    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path


# The options a script adds to those of every script (main's `paths` and `switches`), by name
# without the dashes and with "_" for "-": e.g. OPTIONS.attacker.
OPTIONS = argparse.Namespace()


# The exit status of a run in which nothing failed but something was skipped: ctest reports such a
# test as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt), not as passed. 77 is what automake's
# test drivers and meson take for a skip too.
SKIP_STATUS = 77


def test_classes(module):
    """The names of `module`'s test classes that hold tests, in the order they are defined: ctest
    runs each as a test of its own."""
    loader = unittest.defaultTestLoader
    return [
        name
        for name, item in vars(module).items()
        if isinstance(item, type)
        and issubclass(item, unittest.TestCase)
        and item.__module__ == module.__name__
        and loader.getTestCaseNames(item)
    ]


def run_tests(argv, verbosity):
    """Runs the tests that unittest's `argv` names and returns the exit status: 0 when every test
    ran and passed, SKIP_STATUS when none failed but a test, a part of one (a subTest) or a whole
    class was skipped, 1 otherwise. What was skipped, and why, is listed at the end."""
    program = unittest.main(module="__main__", argv=argv, verbosity=verbosity, exit=False)
    result = program.result
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        print("SKIPPED, of the %d tests here:" % program.test.countTestCases(), file=sys.stderr)
        for test, reason in result.skipped:
            print("  %s: %s" % (test.id().replace("__main__.", ""), reason), file=sys.stderr)
        return SKIP_STATUS
    if result.testsRun == 0:
        print("no tests ran", file=sys.stderr)
        return 1
    return 0


def main(verbosity=1, paths=None, switches=None):
    """Reads the options every end-to-end script takes, and those the calling script adds, and
    runs its tests with the remaining arguments (unittest's own: -v, -k, test names); exits with
    run_tests' status. With --list-tests, prints the script's test classes instead, one a line.

    paths: {"--flag": "ENVIRONMENT_VARIABLE"}, a file given by the option or else the variable
    (made absolute; None when neither is set). switches: {"--flag": "ENVIRONMENT_VARIABLE"}, true
    when the option is given or the variable is "1". Both land in OPTIONS.
    """
    global BINARY, EXEC_HELPER, LAUNCHER
    if sys.argv[1:] == ["--list-tests"]:
        print("\n".join(test_classes(sys.modules["__main__"])))
        sys.exit(0)
    paths, switches = paths or {}, switches or {}
    parser = argparse.ArgumentParser(add_help=False, allow_abbrev=False)
    parser.add_argument("--binary", default=os.environ.get("KESTROLA_BINARY"))
    parser.add_argument("--exec-helper", default=os.environ.get("KESTROLA_EXEC_HELPER"))
    parser.add_argument("--launcher", default=os.environ.get("KESTROLA_LAUNCHER", ""))
    for flag, variable in paths.items():
        parser.add_argument(flag, default=os.environ.get(variable) or None)
    for flag, variable in switches.items():
        parser.add_argument(flag, action="store_true", default=os.environ.get(variable) == "1")
    options, rest = parser.parse_known_args()
    script = os.path.basename(sys.argv[0])
    if not options.binary:
        extra = "".join(" [%s PATH]" % flag for flag in paths) + "".join(
            " [%s]" % flag for flag in switches
        )
        variables = ["KESTROLA_BINARY", "KESTROLA_EXEC_HELPER", "KESTROLA_LAUNCHER"]
        variables += list(paths.values()) + list(switches.values())
        sys.exit(
            "usage: %s --binary PATH [--exec-helper PATH] [--launcher COMMAND]%s "
            "[unittest options]\n"
            "(or set %s)" % (script, extra, ", ".join(variables))
        )
    BINARY = os.path.abspath(options.binary)
    LAUNCHER = shlex.split(options.launcher)
    if not os.path.isfile(BINARY) or not (LAUNCHER or os.access(BINARY, os.X_OK)):
        sys.exit("%s: not an executable file: %s" % (script, BINARY))
    if options.exec_helper:
        EXEC_HELPER = os.path.abspath(options.exec_helper)
    for flag in list(paths) + list(switches):
        name = flag.lstrip("-").replace("-", "_")
        value = getattr(options, name)
        if flag in paths and value:
            value = os.path.abspath(value)
        setattr(OPTIONS, name, value)
    sys.exit(run_tests([sys.argv[0]] + rest, verbosity))


# --- Inventories made on the spot -----------------------------------------------------------------

LINE4 = {
    "zlib": b"# The remainder of this file is compressed using zlib.\n",
    "plain-text": b"# The remainder of this file is plain-text.\n",
}


def inventory_header(project="demo", version="1.0", storage="zlib"):
    """The four header lines of an inventory whose body is stored as `storage` ("zlib" or
    "plain-text")."""
    return (
        b"# Sphinx inventory version 2\n# Project: %s\n# Version: %s\n"
        % (as_bytes(project), as_bytes(version))
    ) + LINE4[storage]


def inventory(text, project="demo", version="1.0", storage="zlib", level=-1):
    """The bytes of an inventory whose body holds `text`, compressed at `level` for "zlib"."""
    body = zlib.compress(text, level) if storage == "zlib" else text
    return inventory_header(project, version, storage) + body


def numbered_entries(count, name=b"object.number%d"):
    """`count` lines of objects, the first one numbered 0: as much text as a test needs."""
    return b"".join(b"%s py:function 1 api.html#$ -\n" % (name % i) for i in range(count))


# --- What converting an inventory prints ----------------------------------------------------------
#
# The rules, from the bytes alone: the four header lines are echoed as read, terminator included,
# each checked as UTF-8. Line 4 then decides the body: containing "zlib", a zlib stream; else
# containing "plain-text", text as it stands; else the run ends with UnknownEncoding and line 4
# quoted. Each body line is written without its terminator ("\n", then one "\r" before it) and
# followed by "\n"; a last line without "\n" keeps a trailing "\r" and gets a "\n". The first
# failure ends the run with one "Error: ..." line and status 1; the line being read is not
# written. A zlib stream cut short is no error: what the bytes present decode to is written, and
# bytes after the end of the stream are ignored.

ERR_UTF8 = (
    b'Error: IoError(Error { kind: InvalidData, message: "stream did not contain valid UTF-8" })\n'
)
ERR_DEFLATE = b'Error: IoError(Custom { kind: InvalidInput, error: "corrupt deflate stream" })\n'

# Characters beyond ASCII whose treatment in a quoted text is known here, with whether they are
# escaped. Grapheme_Extend characters are escaped, and so are those of general category Cc, Cf,
# Cs, Co, Cn, Zl, Zp and Zs. Python's own Unicode tables lag the program's release for release,
# so only characters whose classes have been stable across Unicode versions are listed.
QUOTE_CLASS = {
    "\u007f": True,  # DEL, Cc
    "\u0085": True,  # NEXT LINE, a C1 control, Cc
    "\u00a0": True,  # NO-BREAK SPACE, Zs
    "\u00ad": True,  # SOFT HYPHEN, Cf
    "\u00e9": False,  # e with acute, Ll
    "\u0301": True,  # COMBINING ACUTE ACCENT, Mn, Grapheme_Extend
    "\u2028": True,  # LINE SEPARATOR, Zl
    "\u65e5": False,  # a CJK ideograph, Lo
    "\ue000": True,  # private use, Co
    "\uff9e": True,  # HALFWIDTH KATAKANA VOICED SOUND MARK: Lm, yet Grapheme_Extend
    "\ufffd": False,  # REPLACEMENT CHARACTER, So
    "\uffff": True,  # a noncharacter, Cn
    "\U0001f600": False,  # an emoji, So
}
SHORT_ESCAPES = {"\0": "\\0", "\t": "\\t", "\n": "\\n", "\r": "\\r", '"': '\\"', "\\": "\\\\"}


def is_utf8(data):
    try:
        data.decode("utf-8", "strict")
    except UnicodeDecodeError:
        return False
    return True


def quote(text):
    """A text in double quotes with escapes, as error reports show it (UTF-8 bytes); None when it
    holds a character beyond ASCII that QUOTE_CLASS does not know."""
    out = ['"']
    for ch in text:
        if ch in SHORT_ESCAPES:
            out.append(SHORT_ESCAPES[ch])
        elif " " <= ch <= "~":
            out.append(ch)
        elif ch < " ":
            out.append("\\u{%x}" % ord(ch))  # the other C0 controls, Cc
        elif ch not in QUOTE_CLASS:
            return None
        elif QUOTE_CLASS[ch]:
            out.append("\\u{%x}" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out).encode("utf-8")


def unknown_encoding_report(line4):
    """The report for a line 4 that names no known storage; None when its quoting is not known
    here (see QUOTE_CLASS)."""
    quoted = quote(line4.decode("utf-8"))
    return None if quoted is None else b"Error: UnknownEncoding(" + quoted + b")\n"


def split_header(data):
    """The four header lines as they stand (terminator kept, empty past the end of the file), and
    the offset of the body."""
    lines, pos = [], 0
    for _ in range(4):
        nl = data.find(b"\n", pos)
        end = len(data) if nl < 0 else nl + 1
        lines.append(data[pos:end])
        pos = end
    return lines, pos


def body_lines(text):
    """The lines of a body without terminators: "\\n" off, then one "\\r" if the "\\n" was there."""
    pieces = text.split(b"\n")
    lines = [p[:-1] if p.endswith(b"\r") else p for p in pieces[:-1]]
    if pieces[-1]:
        lines.append(pieces[-1])  # the text ended inside it: a final "\r" stays
    return lines


def body_output(text):
    """What the body lines of `text` become on standard output."""
    return b"".join(line + b"\n" for line in body_lines(text))


def complete_lines(text):
    """The part of `text` up to and including its last "\\n"."""
    return text[: text.rfind(b"\n") + 1]


def longest_inflatable_text(body):
    """All the text a zlib stream yields before the byte where it turns out to be corrupt."""
    inflater = zlib.decompressobj()
    text = bytearray()
    for i in range(len(body)):
        try:
            text += inflater.decompress(body[i : i + 1])
        except zlib.error:
            break
    return bytes(text)


class Expected:
    """What the binary must do with an inventory.

    status: exact. stderr: exact, or None for an UnknownEncoding report whose quoting is not known
    here. stdout: exact, unless `candidate_lines` is set (a corrupt zlib stream): then standard
    output is `stdout` (the header) followed by some number of the first of those lines, each
    with its "\\n", since how much of a damaged stream is decoded before the damage is noticed
    depends on how it is fed. kind: "zlib", "plain-text", "header not UTF-8", "body not UTF-8",
    "unknown encoding" or "corrupt". stream_ended: for a zlib body, whether the stream was
    complete (a stream cut short converts what is there).
    """

    def __init__(self, status, stdout, stderr, kind, candidate_lines=None, stream_ended=True):
        self.status, self.stdout, self.stderr, self.kind = status, stdout, stderr, kind
        self.candidate_lines, self.stream_ended = candidate_lines, stream_ended

    def allows_stdout(self, stdout):
        """Whether `stdout` is what the binary may print."""
        if self.candidate_lines is None:
            return stdout == self.stdout
        if not stdout.startswith(self.stdout):
            return False
        shown = stdout[len(self.stdout) :]
        written = body_lines(shown)
        return (shown == b"" or shown.endswith(b"\n")) and written == self.candidate_lines[
            : len(written)
        ]


def expected_conversion(data):
    """The Expected outcome of converting an inventory made of `data`."""
    header, body_start = split_header(data)
    out = bytearray()
    for line in header:
        if not is_utf8(line):
            return Expected(1, bytes(out), ERR_UTF8, "header not UTF-8")
        out += line
    line4 = header[3]
    stream_ended = True
    if b"zlib" in line4:
        inflater = zlib.decompressobj()
        try:
            text = inflater.decompress(data[body_start:])
        except zlib.error:
            text = complete_lines(longest_inflatable_text(data[body_start:]))
            return Expected(1, bytes(out), ERR_DEFLATE, "corrupt", body_lines(text))
        stream_ended = inflater.eof
        kind = "zlib"
    elif b"plain-text" in line4:
        text = data[body_start:]
        kind = "plain-text"
    else:
        return Expected(1, bytes(out), unknown_encoding_report(line4), "unknown encoding")
    for line in body_lines(text):
        if not is_utf8(line):
            return Expected(1, bytes(out), ERR_UTF8, "body not UTF-8")
        out += line + b"\n"
    return Expected(0, bytes(out), b"", kind, stream_ended=stream_ended)


def describe_difference(expected, actual, limit=40):
    """A readable account of where two byte strings part."""
    at = next(
        (i for i, (a, b) in enumerate(zip(expected, actual)) if a != b),
        min(len(expected), len(actual)),
    )
    lines = [
        "expected %d bytes, got %d; first difference at byte %d (line %d)"
        % (len(expected), len(actual), at, expected.count(b"\n", 0, at) + 1),
        "  expected there: %r" % expected[max(0, at - 20) : at + 40],
        "  got there:      %r" % actual[max(0, at - 20) : at + 40],
    ]

    def shown(data):
        # repr per line keeps CR, NUL and bad UTF-8 visible; long lines are cut to the region
        # that matters.
        return [
            repr(line if len(line) <= 200 else line[:200] + b"...") for line in data.split(b"\n")
        ]

    diff = list(
        difflib.unified_diff(shown(expected), shown(actual), "expected", "actual", lineterm="", n=1)
    )
    if len(diff) > limit:
        diff = diff[:limit] + ["... (%d more diff lines)" % (len(diff) - limit)]
    return "\n".join(lines + diff)
