#!/usr/bin/env python3
"""The confinement, seen from outside the process.

Once the inventory is open, the process may read it, write standard output and standard error,
manage its memory and exit; on Linux anything else ends it with SIGSYS. These tests check that the
filter is in force in the binary under test, that code made to run inside it after the open (a
preloaded library standing in for an exploit) can neither open nor create a file, make a socket,
signal another process nor start one, and that a kernel refusing the filter still gets its
conversion, byte for byte.

Run: python3 tests/e2e/confinement_test.py --binary build/dev/kestrola \
         [--intruder build/dev/tests/libkestrola_intruder.so]  (or $KESTROLA_INTRUDER)
"""

import os
import platform
import shutil
import signal
import struct
import unittest

import e2e_support as e2e

PROJECT = "Confined"
HEADER = e2e.inventory_header(PROJECT)
PLAIN_HEADER = e2e.inventory_header(PROJECT, storage="plain-text")

# ELF machine numbers of the architectures the filter is written for.
ELF_MACHINES = {"x86_64": 62, "aarch64": 183}


def clean_env(**extra):
    env = e2e.clean_environment(LC_ALL="C", **extra)
    for name in [n for n in env if n == "LD_PRELOAD" or n.startswith("KESTROLA_INTRUDER_")]:
        if name not in extra:
            del env[name]
    return env


def status_fields(pid):
    with open("/proc/%s/status" % pid) as f:
        return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)


def elf_header(path):
    with open(path, "rb") as f:
        return f.read(64)


def runs_natively(path):
    """True when the binary is for this machine's architecture (not run by an emulator)."""
    header = elf_header(path)
    if header[:4] != b"\x7fELF":
        return False
    machine = struct.unpack_from("<H" if header[5] == 1 else ">H", header, 18)[0]
    return ELF_MACHINES.get(platform.machine()) == machine


def is_dynamically_linked(path):
    """True when the binary names a program interpreter (the dynamic loader honours LD_PRELOAD)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[4] != 2:  # 64-bit only; both supported architectures are
        return False
    order = "<" if data[5] == 1 else ">"
    (phoff,) = struct.unpack_from(order + "Q", data, 32)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
    return any(
        struct.unpack_from(order + "I", data, phoff + i * phentsize)[0] == 3  # PT_INTERP
        for i in range(phnum)
    )


def why_unconfined():
    """The reason the binary under test is expected to run unconfined here, or None."""
    if os.environ.get("KESTROLA_SANITIZED"):
        return "sanitizer builds run unconfined"
    reason = e2e.native_linux_missing("the kernel's seccomp filter")
    if reason:
        return reason
    if "Seccomp" not in status_fields("self"):
        return "this kernel has no seccomp"
    if not runs_natively(e2e.BINARY):
        return "an emulator runs this binary, and refuses its filter"
    return None


class Fixture(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-confinement-"

    def setUp(self):
        super().setUp()
        self.small = self.write(
            "small.inv", e2e.inventory(e2e.numbered_entries(3), PROJECT, level=9)
        )
        self.expected_small = HEADER + e2e.numbered_entries(3)


class InForce(Fixture):
    def test_the_filter_is_installed_before_the_first_output(self):
        reason = why_unconfined()
        if reason:
            self.skipTest(reason)
        # Far more output than a pipe holds: the process is still alive, blocked writing, when
        # the first line has come through, and that line comes after the confinement.
        big = self.write("big.inv", e2e.inventory(e2e.numbered_entries(200000), PROJECT, level=6))
        proc = e2e.start_binary([big], env=clean_env())
        try:
            first = proc.stdout.readline()
            child = status_fields(proc.pid)
        finally:
            proc.stdout.close()
            err = proc.stderr.read()
            proc.stderr.close()
            status = proc.wait(timeout=60)
        ours = status_fields("self")
        self.assertEqual(first, b"# Sphinx inventory version 2\n")
        self.assertEqual((child["Seccomp"], child["NoNewPrivs"]), ("2", "1"))
        # One filter more than this process has (a container may have installed some).
        self.assertEqual(int(child["Seccomp_filters"]), int(ours.get("Seccomp_filters", 0)) + 1)
        self.assertEqual((status, err), (0, b""))

    def test_memory_settings_of_the_c_library_pass_the_filter(self):
        # Lines of several MiB are held in memory mapped apart from the heap; the C library's
        # tunables change how it asks for that memory.
        body = b"a" * (8 << 20) + b"\n" + b"short\n" + b"b" * (3 << 20) + b"\r\n" + b"c" * 300000
        expected = (
            HEADER
            + b"a" * (8 << 20)
            + b"\nshort\n"
            + b"b" * (3 << 20)
            + b"\n"
            + b"c" * 300000
            + b"\n"
        )
        path = self.write("long.inv", e2e.inventory(body, PROJECT, level=1))
        plain = self.write("long-plain.inv", e2e.inventory(body, PROJECT, storage="plain-text"))
        tunables = [
            None,
            "glibc.malloc.hugetlb=1",  # madvise(MADV_HUGEPAGE) on new heap memory
            "glibc.malloc.hugetlb=2",  # mmap(MAP_HUGETLB), refused without huge pages
            "glibc.malloc.mmap_threshold=4096:glibc.malloc.trim_threshold=0",
            "glibc.malloc.check=3:glibc.malloc.perturb=165",
        ]
        for tunable in tunables:
            env = clean_env(GLIBC_TUNABLES=tunable) if tunable else clean_env()
            with self.subTest(tunable=tunable):
                self.assertEqual(e2e.run_binary([path], env=env), (0, expected, b""))
                self.assertEqual(
                    e2e.run_binary([plain], env=env),
                    (0, expected.replace(HEADER, PLAIN_HEADER), b""),
                )


@e2e.needs_native_linux("strace")
@unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
@unittest.skipIf(os.environ.get("KESTROLA_SANITIZED"), "sanitizer builds run unconfined")
class Refused(Fixture):
    """A kernel or container that refuses the filter: the conversion runs unconfined. A kernel
    that cannot close the inherited descriptors: the filter checks each written one instead."""

    REFUSALS = [
        ("trace=prctl", "inject=prctl:error=EINVAL:when=1"),  # no_new_privs refused
        ("trace=prctl", "inject=prctl:error=EINVAL:when=2"),  # the filter refused: no seccomp
        ("trace=prctl", "inject=prctl:error=EACCES:when=2"),  # the filter refused by a policy
        ("trace=prctl", "inject=prctl:error=EFAULT"),  # both refused
        ("trace=close_range", "inject=close_range:error=ENOSYS"),  # Linux before 5.9
    ]

    def test_every_outcome_is_unchanged(self):
        unknown = self.write("unknown.inv", b"# a\n# b\n# c\n# neither\nbody\n")
        plain = self.write(
            "plain.inv", e2e.inventory(e2e.numbered_entries(2), PROJECT, storage="plain-text")
        )
        cases = [
            (self.small, (0, self.expected_small, b"")),
            (plain, (0, PLAIN_HEADER + e2e.numbered_entries(2), b"")),
            (
                unknown,
                (1, b"# a\n# b\n# c\n# neither\n", b'Error: UnknownEncoding("# neither\\n")\n'),
            ),
        ]
        for path, expected in cases:
            self.assertEqual(e2e.run_binary([path], env=clean_env()), expected)
            for rules in self.REFUSALS:
                with self.subTest(path=os.path.basename(path), refusal=rules[1]):
                    prefix = ["strace", "-f", "-o", "/dev/null", "-e", rules[0], "-e", rules[1]]
                    self.assertEqual(
                        e2e.run_binary([path], prefix=prefix, env=clean_env()), expected
                    )

    @unittest.skipUnless(shutil.which("valgrind"), "needs valgrind")
    def test_valgrind_runs_it_unconfined(self):
        # Valgrind's own calls, made inside the process it runs, would meet the program's filter.
        # The version request ends before the open: whether valgrind can run the program at all.
        prefix = ["valgrind", "-q", "--error-exitcode=99"]
        status, _, err = e2e.run_binary(["--version"], prefix=prefix, env=clean_env())
        if (status, err) != (0, b""):
            self.skipTest("valgrind cannot run this build: %r" % err[:80])
        self.assertEqual(
            e2e.run_binary([self.small], prefix=prefix, env=clean_env()),
            (0, self.expected_small, b""),
        )


class Intruder(Fixture):
    """Each forbidden call, made from inside the process after the open, ends it at once, or
    fails where there is nothing left to reach (inherited descriptors are closed).

    The same intrusion in a process whose filter was refused (strace makes the kernel's answer an
    error) succeeds, which shows that each attempt would have done harm."""

    REFUSE_FILTER = ("trace=prctl", "inject=prctl:error=EINVAL")
    # A kernel before 5.9 cannot close the inherited descriptors; the filter checks the number of
    # each written descriptor instead.
    REFUSE_CLOSE_RANGE = ("trace=close_range", "inject=close_range:error=ENOSYS")

    def setUp(self):
        reason = why_unconfined()
        if reason:
            self.skipTest(reason)
        if not e2e.OPTIONS.intruder:
            self.skipTest("no intruder library given (--intruder)")
        if not is_dynamically_linked(e2e.BINARY):
            self.skipTest("a fully static binary takes no preloaded library")
        super().setUp()
        self.secret = self.write("secret", b"the user's private key\n")
        self.created = os.path.join(self.dir, "created")
        self.signals = []
        previous = signal.signal(signal.SIGUSR1, lambda number, frame: self.signals.append(number))
        self.addCleanup(signal.signal, signal.SIGUSR1, previous)
        self.leak_read, self.leak_write = os.pipe()
        self.addCleanup(os.close, self.leak_read)
        self.addCleanup(os.close, self.leak_write)
        os.set_blocking(self.leak_read, False)

    def intrude(self, action, strace_rules=()):
        """Runs the binary with the intruder armed, under strace with `strace_rules` if any;
        returns (status, stdout, stderr)."""
        variables = {
            "LD_PRELOAD": e2e.OPTIONS.intruder,
            "KESTROLA_INTRUDER_ACTION": action,
            "KESTROLA_INTRUDER_PATH": self.secret if action == "open-file" else self.created,
            "KESTROLA_INTRUDER_PROGRAM": shutil.which("touch") or "/usr/bin/touch",
            "KESTROLA_INTRUDER_PID": str(os.getpid()),
            "KESTROLA_INTRUDER_FD": str(self.leak_write),
        }
        if not strace_rules:
            return e2e.run_binary(
                [self.small], env=clean_env(**variables), pass_fds=[self.leak_write]
            )
        # strace itself must not load the intruder: -E sets the variables for the traced program.
        prefix = ["strace", "-f", "-o", "/dev/null"]
        for rule in strace_rules:
            prefix += ["-e", rule]
        for name, value in variables.items():
            prefix += ["-E", "%s=%s" % (name, value)]
        return e2e.run_binary(
            [self.small], prefix=prefix, pass_fds=[self.leak_write], env=clean_env()
        )

    def leaked(self):
        try:
            return os.read(self.leak_read, 100)
        except BlockingIOError:
            return b""

    def harm_done(self):
        """What the intrusion left behind outside the process."""
        return {
            "created": os.path.exists(self.created),
            "signals": list(self.signals),
            "leaked": self.leaked(),
        }

    KILLED = (-signal.SIGSYS, b"", b"")

    ACTIONS = [
        # (action, what it leaves behind when it is not stopped)
        ("open-file", {}),  # reads the user's files
        ("create-file", {"created": True}),  # plants a file
        ("inet-socket", {}),  # reaches the network
        ("unix-socket", {}),  # reaches local services
        ("signal-process", {"signals": [signal.SIGUSR1]}),  # signals its parent
        ("start-process", {"created": True}),  # runs another program (touch)
        ("fork", {}),  # starts a copy of itself
        ("write-other-descriptor", {"leaked": b"leak"}),  # writes to an inherited pipe
        ("read-other-descriptor", {}),  # reads standard input
        ("map-executable", {}),  # makes room for injected machine code
        ("make-executable", {}),  # turns data into machine code
    ]

    def assert_no_harm(self):
        self.assertEqual(self.harm_done(), {"created": False, "signals": [], "leaked": b""})

    def test_the_hook_runs_inside_the_confined_process(self):
        self.assertEqual(
            self.intrude("nothing"), (0, self.expected_small, b"intruder: nothing tried\n")
        )

    def test_each_forbidden_call_is_refused(self):
        for action, _ in self.ACTIONS:
            with self.subTest(action=action):
                expected = self.KILLED
                if action == "write-other-descriptor":  # closed before the first read
                    expected = (86, b"", b"intruder: %s failed (errno 9)\n" % action.encode())
                self.assertEqual(self.intrude(action), expected)
                self.assert_no_harm()

    @unittest.skipUnless(shutil.which("strace"), "needs strace to refuse close_range")
    def test_without_close_range_the_filter_checks_each_written_descriptor(self):
        self.assertEqual(
            self.intrude("nothing", self.REFUSE_CLOSE_RANGE),
            (0, self.expected_small, b"intruder: nothing tried\n"),
        )
        self.assertEqual(
            self.intrude("write-other-descriptor", self.REFUSE_CLOSE_RANGE), self.KILLED
        )
        self.assert_no_harm()

    @unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
    def test_each_call_succeeds_without_the_filter(self):
        for action, harm in self.ACTIONS:
            with self.subTest(action=action):
                status, out, err = self.intrude(action, self.REFUSE_FILTER)
                if action == "start-process":  # touch has replaced the program
                    self.assertEqual((status, out, err), (0, b"", b""))
                else:
                    self.assertEqual(
                        (status, out, err), (86, b"", b"intruder: %s succeeded\n" % action.encode())
                    )
                expected = {"created": False, "signals": [], "leaked": b""}
                expected.update(harm)
                self.assertEqual(self.harm_done(), expected)
                if os.path.exists(self.created):
                    os.remove(self.created)
                self.signals.clear()


if __name__ == "__main__":
    # The intruder: tests/support/intruder.c built as a shared library.
    e2e.main(paths={"--intruder": "KESTROLA_INTRUDER"})
