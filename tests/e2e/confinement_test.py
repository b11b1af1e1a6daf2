#!/usr/bin/env python3
"""The confinement, seen from outside the process.

Once the inventory is open, the process may read it, write standard output and standard error,
manage its memory and exit; on Linux any other call that would reach outside the process fails
with EPERM, and a call through another architecture's entry point ends it with SIGSYS. The process
is confined only while it holds nothing but the program's own code. These tests check that the
filter is in force in the binary under test, mid-run; that code made to run inside it after the
open (a tracer that makes the shipped program's own thread perform the calls an exploit would)
can neither open nor create a file, make a socket, signal another process nor start one, touch
another process's clock or lock, nor read or change standard input or an inherited descriptor;
that every library and tool a user may load into a run or run it under (preloaded libraries,
profilers, tracers, valgrind, instrumented builds) leaves the program unconfined, and gives the
output, status, messages and files it gives where the kernel refuses the filter; that running out
of memory, however early, is reported like any failure; and that a kernel refusing the filter
still gets its conversion, byte for byte, with the process left as it was.

Run: python3 tests/e2e/confinement_test.py --binary build/dev/kestrola \
         [--attacker build/dev/tests/kestrola_attacker]  (or $KESTROLA_ATTACKER)
"""

import collections
import glob
import os
import platform
import resource
import shutil
import signal
import re
import struct
import subprocess
import sysconfig
import unittest
import zlib

import e2e_support as e2e

PROJECT = "Confined"
HEADER = e2e.inventory_header(PROJECT)
PLAIN_HEADER = e2e.inventory_header(PROJECT, storage="plain-text")

# ELF machine numbers of the architectures the filter is written for.
ELF_MACHINES = {"x86_64": 62, "aarch64": 183}


def clean_env(**extra):
    env = e2e.clean_environment(LC_ALL="C", **extra)
    for name in [
        n for n in env if n in ("LD_PRELOAD", "LD_AUDIT") or n.startswith("KESTROLA_ATTACKER_")
    ]:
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
            with open("/proc/%d/maps" % proc.pid) as f:
                # A mapping shared with a file or another process would outlive the filter: the
                # program's own code makes none.
                shared = [line for line in f if line.split()[1].endswith("s")]
        finally:
            proc.stdout.close()
            err = proc.stderr.read()
            proc.stderr.close()
            status = proc.wait(timeout=60)
        ours = status_fields("self")
        self.assertEqual(first, b"# Sphinx inventory version 2\n")
        self.assertEqual((child["Seccomp"], child["NoNewPrivs"]), CONFINED)
        self.assertEqual(shared, [])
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
        ("trace=prctl", "inject=prctl:error=EINVAL"),  # no_new_privs refused
        ("trace=seccomp", "inject=seccomp:error=EINVAL"),  # the filter refused: no seccomp
        ("trace=seccomp", "inject=seccomp:error=EACCES"),  # the filter refused by a policy
        ("trace=seccomp", "inject=seccomp:error=ENOSYS"),  # Linux before 3.17
        ("trace=seccomp", "inject=seccomp:retval=4242"),  # a thread that cannot take the filter
        ("trace=prctl,seccomp", "inject=prctl,seccomp:error=EFAULT"),  # both refused
        # The kernel takes filters, but not this one: a thread with a filter of its own.
        ("trace=seccomp", "inject=seccomp:retval=4242:when=2"),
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


# Where Debian puts the preloadable libraries a user may run the program with.
MULTIARCH_LIBRARIES = "/usr/lib/%s" % (sysconfig.get_config_var("MULTIARCH") or "")
FAKETIME = MULTIARCH_LIBRARIES + "/faketime/libfaketime.so.1"  # package libfaketime
NOCACHE = "/usr/lib/nocache/nocache.so"  # package nocache
JEMALLOC = MULTIARCH_LIBRARIES + "/libjemalloc.so.2"  # package libjemalloc2
TCMALLOC_MINIMAL = MULTIARCH_LIBRARIES + "/libtcmalloc_minimal.so.4"  # libtcmalloc-minimal4
PROFILER = MULTIARCH_LIBRARIES + "/libprofiler.so.0"  # package libgoogle-perftools4
TCMALLOC = MULTIARCH_LIBRARIES + "/libtcmalloc.so.4"  # package libgoogle-perftools4
MEMUSAGE = MULTIARCH_LIBRARIES + "/libmemusage.so"  # package libc-devtools
LTTNG_LIBC = MULTIARCH_LIBRARIES + "/liblttng-ust-libc-wrapper.so.1"  # package liblttng-ust1
MIMALLOC = MULTIARCH_LIBRARIES + "/libmimalloc.so.2"  # package libmimalloc2.0
# What each library or tool comes in.
PACKAGES = {
    FAKETIME: "libfaketime",
    NOCACHE: "nocache",
    JEMALLOC: "libjemalloc2",
    TCMALLOC_MINIMAL: "libtcmalloc-minimal4",
    PROFILER: "libgoogle-perftools4",
    TCMALLOC: "libgoogle-perftools4",
    MEMUSAGE: "libc-devtools",
    LTTNG_LIBC: "liblttng-ust1",
    MIMALLOC: "libmimalloc2.0",
    "heaptrack": "heaptrack",
    "sotruss": "libc-devtools",
    "uftrace": "uftrace",
    "valgrind": "valgrind",
}


def missing(needs):
    """Why a run that needs these libraries and tools cannot be made here, or None."""
    for need in needs:
        found = os.path.exists(need) if need.startswith("/") else shutil.which(need)
        if not found:
            return "needs %s (package %s)" % (need, PACKAGES[need])
    return None


# The filter refused: what the same run gives unconfined.
# (--seccomp-bpf: strace stops the program at that call alone, not at each of its writes.)
UNFILTERED = ["strace", "-f", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=seccomp"]
UNFILTERED += ["-e", "inject=seccomp:error=EINVAL"]


def unfiltered_run(args, variables, **popen):
    """The binary run with the filter refused and `variables` set for it alone (not for strace)."""
    prefix = list(UNFILTERED)
    for name, value in variables.items():
        prefix += ["-E", "%s=%s" % (name, value)]
    return e2e.run_binary(args, prefix=prefix, env=clean_env(), **popen)


def processes_below(root):
    """The process ids below `root`, nearest first."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], collections.deque([root])
    while queue:
        for child in children.get(queue.popleft(), []):
            found.append(child)
            queue.append(child)
    return found


def program_process(root, inventory):
    """The program's process at or below `root`: the furthest down whose command line ends with
    the inventory (a tool's own process may end with it too, above the program)."""
    found = None
    for pid in [root] + processes_below(root):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                words = f.read().split(b"\0")
        except OSError:
            continue
        if len(words) > 1 and words[-2] == os.fsencode(inventory):
            found = pid
    return found


CONFINED = ("2", "1")  # Seccomp (a filter) and NoNewPrivs, as /proc says of the process
UNCONFINED = ("0", "0")


def observed_run(command, inventory, env, cwd=None):
    """Runs `command`, whose program converts `inventory` (far more output than a pipe holds), and
    asks the kernel mid-run whether the program is confined. Returns (status, stdout, stderr,
    (Seccomp, NoNewPrivs))."""
    # Unbuffered: what is read before the rest must not sit in a buffer the rest bypasses.
    proc = subprocess.Popen(
        [e2e.as_bytes(word) for word in command],
        bufsize=0,
        env=env,
        cwd=cwd,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
    )
    try:
        # A tool may print lines of its own before the program starts.
        before = b""
        while not before.endswith(HEADER[: HEADER.index(b"\n") + 1]):
            line = proc.stdout.readline()
            if not line:
                break
            before += line
        pid = program_process(proc.pid, inventory)
        fields = status_fields(pid) if pid else {}
        out, err = proc.communicate(timeout=e2e.HANG_GUARD_SECONDS)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return proc.returncode, before + out, err, (fields.get("Seccomp"), fields.get("NoNewPrivs"))


def program_interpreter(path):
    """The loader a dynamically linked program names (PT_INTERP), or None."""
    with open(path, "rb") as f:
        data = f.read()
    if data[4] != 2:
        return None
    order = "<" if data[5] == 1 else ">"
    (phoff,) = struct.unpack_from(order + "Q", data, 32)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
    for index in range(phnum):
        kind, _, offset, _, _, size = struct.unpack_from(
            order + "IIQQQQ", data, phoff + index * phentsize
        )
        if kind == 3:  # PT_INTERP
            return data[offset : offset + size].rstrip(b"\0").decode()
    return None


@e2e.needs_native_linux("strace")
@unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
class ForeignCode(Fixture):
    """Code the user loads into the program or runs it under: the program is confined only where
    none is loaded (the loader's debugging alone is the loader's own), and otherwise runs exactly
    as it does where the kernel refuses the filter: the same output, status, messages and files
    of the tool's own."""

    def setUp(self):
        reason = why_unconfined()
        if reason:
            self.skipTest(reason)
        if not is_dynamically_linked(e2e.BINARY):
            self.skipTest("a fully static binary has no loader to debug and takes no preload")
        super().setUp()
        # Long enough for the profiler's timer to fire, for an allocator to return pages, and for
        # the program to be caught mid-run.
        self.big = self.write(
            "big.inv", e2e.inventory(e2e.numbered_entries(100000), PROJECT, level=6)
        )
        self.expected_big = HEADER + e2e.numbered_entries(100000)

    def runs(self, out):
        """(what, what it needs, the command before the program, variables for the program,
        what it writes in the folder `out`, confined or not). What it writes is a file pattern in
        `out` or a count of the lines of such a file ("lines:PATTERN")."""
        loader = program_interpreter(e2e.BINARY) or "/lib64/ld-linux-x86-64.so.2"
        return [
            ("the loader's debugging", (), [], {"LD_DEBUG": "libs"}, None, CONFINED),
            (
                "the loader's debugging, to a file",
                (),
                [],
                {"LD_DEBUG": "libs", "LD_DEBUG_OUTPUT": out + "/debug"},
                "debug.*",
                UNCONFINED,
            ),
            (
                "a faked clock",  # shared memory of its own, unlinked at exit
                (FAKETIME,),
                [],
                {"LD_PRELOAD": FAKETIME, "FAKETIME": "@2020-01-01 00:00:00"},
                None,
                UNCONFINED,
            ),
            ("a cache bypass", (NOCACHE,), [], {"LD_PRELOAD": NOCACHE}, None, UNCONFINED),
            (
                "another allocator",
                (TCMALLOC_MINIMAL,),
                [],
                {"LD_PRELOAD": TCMALLOC_MINIMAL},
                None,
                UNCONFINED,
            ),
            (
                "an allocator with a thread of its own",
                (JEMALLOC,),
                [],
                {
                    "LD_PRELOAD": JEMALLOC,
                    "MALLOC_CONF": "background_thread:true,dirty_decay_ms:0,muzzy_decay_ms:0",
                },
                None,
                UNCONFINED,
            ),
            (
                "an allocator's statistics",  # its own resource usage, at exit
                (MIMALLOC,),
                [],
                {"LD_PRELOAD": MIMALLOC, "MIMALLOC_SHOW_STATS": "1"},
                None,
                UNCONFINED,
            ),
            (
                "a tracer of the C library's calls",  # memory barriers of its own, at exit
                (LTTNG_LIBC,),
                [],
                {"LD_PRELOAD": LTTNG_LIBC},
                None,
                UNCONFINED,
            ),
            (
                "the CPU profiler",
                (PROFILER,),
                [],
                {"LD_PRELOAD": PROFILER, "CPUPROFILE": out + "/cpu.prof"},
                "cpu.prof",
                UNCONFINED,
            ),
            (
                "the heap profiler",
                (TCMALLOC,),
                [],
                {"LD_PRELOAD": TCMALLOC, "HEAPPROFILE": out + "/heap"},
                "heap.*.heap",
                UNCONFINED,
            ),
            (
                "jemalloc's heap profile",
                (JEMALLOC,),
                [],
                {
                    "LD_PRELOAD": JEMALLOC,
                    "MALLOC_CONF": "prof:true,prof_final:true,prof_prefix:%s/jeprof" % out,
                },
                "jeprof.*.heap",
                UNCONFINED,
            ),
            (
                "glibc's memory profiler",
                (MEMUSAGE,),
                [],
                {"LD_PRELOAD": MEMUSAGE, "MEMUSAGE_OUTPUT": out + "/memusage"},
                "memusage",
                UNCONFINED,
            ),
            (
                "the loader's profiler",
                (),
                [],
                {"LD_PROFILE": "libc.so.6", "LD_PROFILE_OUTPUT": out},
                "libc.so.6.profile",
                UNCONFINED,
            ),
            (
                "the loader as the command, preloading",
                (JEMALLOC,),
                [loader, "--preload", JEMALLOC],
                {},
                None,
                UNCONFINED,
            ),
            (
                "heaptrack",  # takes itself out of LD_PRELOAD; a FIFO and /proc/self/statm open
                ("heaptrack",),
                ["heaptrack", "-o", out + "/heaptrack"],
                {},
                "heaptrack.*",
                UNCONFINED,
            ),
            (
                "sotruss",  # an audit library, writing its trace to a file it keeps open
                ("sotruss",),
                ["sotruss", "-o", out + "/sotruss", "--"],
                {},
                "lines:sotruss*",
                UNCONFINED,
            ),
            (
                "uftrace",  # a pipe to its recorder, shared memory of its own
                ("uftrace",),
                ["uftrace", "record", "--force", "-d", out + "/uftrace"],
                {},
                "uftrace/[0-9]*.dat",
                UNCONFINED,
            ),
            (
                "valgrind",  # a synthetic CPU inside its own process
                ("valgrind",),
                ["valgrind", "-q", "--error-exitcode=99"],
                {},
                None,
                UNCONFINED,
            ),
        ]

    @staticmethod
    def cannot_run_under(tool_command):
        """Why the tool cannot run this build at all, or None: the version request ends before
        the open (valgrind cannot read the debugging information of every compiler)."""
        if not tool_command or tool_command[0] != "valgrind":
            return None
        status, _, err = e2e.run_binary(["--version"], prefix=tool_command, env=clean_env())
        return (
            None if (status, err) == (0, b"") else "valgrind cannot run this build: %r" % err[:80]
        )

    def assert_same(self, text, wanted):
        # A failure shows where the texts part, not all of them.
        if text != wanted:
            self.fail(e2e.describe_difference(wanted, text))

    @staticmethod
    def masked(text, folder):
        # The output folder; process ids, addresses, times and sizes, which vary from run to run.
        return re.sub(rb"[0-9a-f]*[0-9][0-9a-f]*", b"N", text.replace(os.fsencode(folder), b"OUT"))

    @staticmethod
    def products(folder, pattern):
        """What the tool wrote in `folder`: {name: contents}, or {name: number of lines}."""
        counting = pattern.startswith("lines:")
        written = {}
        for path in glob.glob(os.path.join(folder, pattern.split(":", 1)[-1])):
            with open(path, "rb") as f:
                data = f.read()
            name = re.sub(r"[0-9]+", "N", os.path.relpath(path, folder))
            written[name] = data.count(b"\n") if counting else data
        return written

    def run_both_ways(self, index, tool_command, variables_of, inventory, cwd_of=None):
        """The run as the program makes it and the same run with the filter refused, each in a
        folder of its own: {how: (status, stdout, masked stderr, folder, (Seccomp, NoNewPrivs))}."""
        runs = {}
        for how in ("as it is", "refused"):
            folder = os.path.join(self.dir, "%d-%s" % (index, how.replace(" ", "-")))
            os.mkdir(folder)
            prefix, variables = tool_command(folder), variables_of(folder)
            cwd = cwd_of(folder) if cwd_of else None
            command = list(prefix) + [e2e.BINARY, inventory]
            if how == "as it is":
                status, out, err, state = observed_run(
                    command, inventory, clean_env(**variables), cwd
                )
            else:
                strace = list(UNFILTERED)
                for name, value in variables.items():
                    strace += ["-E", "%s=%s" % (name, value)]
                completed = subprocess.run(
                    strace + command,
                    env=clean_env(),
                    cwd=cwd,
                    stdin=subprocess.DEVNULL,
                    capture_output=True,
                    timeout=e2e.HANG_GUARD_SECONDS,
                )
                status, out, err = completed.returncode, completed.stdout, completed.stderr
                state = None
            runs[how] = (status, out, self.masked(err, folder), folder, state)
        return runs

    def test_each_runs_as_where_the_filter_is_refused(self):
        shared_memory = os.listdir("/dev/shm") if os.path.isdir("/dev/shm") else None
        try:
            for index, (what, needs, _, _, writes, state) in enumerate(self.runs("")):
                with self.subTest(run=what):
                    reason = missing(needs) or self.cannot_run_under(self.runs("")[index][2])
                    if reason:
                        self.skipTest(reason)
                    runs = self.run_both_ways(
                        index,
                        lambda folder: self.runs(folder)[index][2],
                        lambda folder: self.runs(folder)[index][3],
                        self.big,
                    )
                    mine, refused = runs["as it is"], runs["refused"]
                    self.assertEqual(mine[4], state)
                    self.assertEqual(mine[0], 0, mine[2][-300:])
                    self.assertTrue(self.expected_big in mine[1], mine[1][:300])
                    # stdout: the tool's own lines too (heaptrack's counts among them).
                    self.assert_same(
                        self.masked(mine[1], mine[3]), self.masked(refused[1], refused[3])
                    )
                    self.assertEqual(mine[0], refused[0])
                    self.assert_same(mine[2], refused[2])
                    if writes:
                        written = self.products(mine[3], writes)
                        self.assertTrue(written and all(written.values()), written.keys())
                        wanted = self.products(refused[3], writes)
                        if writes.startswith("lines:"):
                            self.assertEqual(written, wanted)
                        else:
                            self.assertEqual(sorted(written), sorted(wanted))
        finally:
            # What libfaketime leaves where a run ends abnormally.
            for name in os.listdir("/dev/shm") if shared_memory is not None else ():
                if "faketime" in name and name not in shared_memory:
                    os.remove(os.path.join("/dev/shm", name))

    def test_the_heap_checker_reports_unconfined(self):
        # It reads /proc/self/maps at exit, and turns itself off in a traced process, so its
        # report has no refused run to compare with.
        reason = missing((TCMALLOC,))
        if reason:
            self.skipTest(reason)
        status, out, err, state = observed_run(
            [e2e.BINARY, self.big],
            self.big,
            clean_env(LD_PRELOAD=TCMALLOC, HEAPCHECK="normal"),
        )
        self.assertEqual((status, state), (0, UNCONFINED), err[-300:])
        self.assert_same(out, self.expected_big)
        self.assertIn(b"No leaks found", err)

    def test_instrumented_builds_write_their_files(self):
        builds = [
            # (what, the program, what its run-time writes in the folder: the working folder
            # for gprof, GCOV_PREFIX for the coverage counts)
            ("coverage", os.environ.get("KESTROLA_COVERAGE_BUILD"), "gcov/**/*.gcda"),
            ("gprof", os.environ.get("KESTROLA_GPROF_BUILD"), "gmon.out"),
        ]
        for index, (what, program, writes) in enumerate(builds):
            with self.subTest(build=what):
                if not program:
                    self.skipTest("no %s build of the program (a GCC build makes one)" % what)
                runs = {}
                for how in ("as it is", "refused"):
                    folder = os.path.join(self.dir, "build-%d-%s" % (index, how[0]))
                    os.mkdir(folder)
                    env = clean_env(GCOV_PREFIX=os.path.join(folder, "gcov"))
                    if how == "as it is":
                        status, out, err, state = observed_run(
                            [program, self.big], self.big, env, cwd=folder
                        )
                        self.assertEqual(state, UNCONFINED)
                    else:
                        status, out, err = e2e.run_binary(
                            [self.big], prefix=UNFILTERED, program=program, env=env, cwd=folder
                        )
                    written = {
                        os.path.relpath(path, folder): os.path.getsize(path)
                        for path in glob.glob(os.path.join(folder, writes), recursive=True)
                    }
                    self.assertTrue(written and all(written.values()), (how, written))
                    runs[how] = (status, out, err, sorted(written))
                self.assertTrue(
                    runs["as it is"] == runs["refused"],
                    (
                        runs["as it is"][0],
                        runs["as it is"][2:],
                        runs["refused"][0],
                        runs["refused"][2:],
                    ),
                )
                self.assertEqual(runs["as it is"][0::2], (0, b""))
                self.assert_same(runs["as it is"][1], self.expected_big)


@unittest.skipIf(os.environ.get("KESTROLA_SANITIZED"), "a sanitizer reserves more memory")
class OutOfMemory(Fixture):
    """A line longer than the memory left ends the run like any other failure: one report, status
    1, the lines before it written; confined or not. A line that fits in memory gets its whole
    report, however many times longer its quoted form is."""

    ADDRESS_SPACE = 64 << 20  # what the program may map in all (ulimit -v)
    LINE = 256 << 20

    @classmethod
    def limit_memory(cls, limit=ADDRESS_SPACE):
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    def test_a_line_longer_than_memory_is_reported(self):
        reason = e2e.native_linux_missing("a limit on the address space")
        if reason:
            self.skipTest(reason)
        compressor = zlib.compressobj(6)
        body = [compressor.compress(b"first\nsecond\r\n")]
        chunk = b"x" * (1 << 20)
        body += [compressor.compress(chunk) for _ in range(self.LINE // len(chunk))]
        body += [compressor.compress(b"\nnever written\n"), compressor.flush()]
        path = self.write("long-line.inv", HEADER + b"".join(body))
        expected = (1, HEADER + b"first\nsecond\n", b"Error: IoError(Kind(OutOfMemory))\n")
        self.assertEqual(
            e2e.run_binary([path], env=clean_env(), preexec_fn=self.limit_memory), expected
        )
        if shutil.which("strace") and not why_unconfined():
            self.assertEqual(unfiltered_run([path], {}, preexec_fn=self.limit_memory), expected)

    def test_memory_short_from_the_start_is_reported(self):
        # Address-space limits from where the loader cannot start the program to where it
        # converts: in between, the C++ run-time's reserve for exceptions is missing, and the
        # first allocation of the parse fails with nothing to throw. Each run ends in one of
        # three ways, never with a signal; the middle one is seen.
        reason = e2e.native_linux_missing("a limit on the address space")
        if reason:
            self.skipTest(reason)
        report = b"Error: IoError(Kind(OutOfMemory))\n"
        runs = [("confined", [], 16 << 10)]
        if shutil.which("strace") and not why_unconfined():
            runs.append(("unconfined", UNFILTERED, 48 << 10))
        for how, prefix, step in runs:
            with self.subTest(how):
                outcomes = set()
                for limit in range(1 << 20, 16 << 20, step):
                    status, out, err = e2e.run_binary(
                        [self.small], prefix=prefix + ["prlimit", "--as=%d" % limit]
                    )
                    if status == 127 and not out:  # the loader, before main
                        outcomes.add("loader")
                    elif (status, err) == (1, report) and self.expected_small.startswith(out):
                        outcomes.add("out of memory")
                    else:
                        self.assertEqual((status, out, err), (0, self.expected_small, b""), limit)
                        break
                self.assertEqual(outcomes, {"loader", "out of memory"})

    def test_a_report_longer_than_memory_is_written_whole(self):
        reason = e2e.native_linux_missing("a limit on the address space")
        if reason:
            self.skipTest(reason)
        # Line 4 is "# ", a unit of characters repeated, and "\n": 24 MiB that fit in 96 MiB with
        # room to spare (the run needs less than 64), whose report is four times as long.
        unit = "\x01\x1b\x7f\x02\x03\x04\x05\u65e5"  # all but the ideograph escaped
        limit = 96 << 20

        def line4(count):
            return b"# " + unit.encode() * count + b"\n"

        def report(count):
            # Quoting goes character by character: the quoted unit, repeated.
            return b'Error: UnknownEncoding("# ' + e2e.quote(unit)[1:-1] * count + b'\\n")\n'

        def limit_memory():
            self.limit_memory(limit)

        self.assertEqual(report(3), e2e.unknown_encoding_report(line4(3)))
        count = (24 << 20) // len(unit.encode())
        expected = (1, b"# a\n# b\n# c\n" + line4(count), report(count))
        self.assertGreater(len(expected[2]), limit)
        path = self.write("long-line-4.inv", b"# a\n# b\n# c\n" + line4(count) + b"never read\n")
        runs = [
            ("confined", lambda: e2e.run_binary([path], env=clean_env(), preexec_fn=limit_memory))
        ]
        if shutil.which("strace") and not why_unconfined():
            runs.append(("unconfined", lambda: unfiltered_run([path], {}, preexec_fn=limit_memory)))
        for how, run in runs:
            with self.subTest(how):
                status, out, err = run()
                self.assertEqual(status, expected[0], err[:200])
                # A failure shows where the texts part, not all of them.
                for stream, text, wanted in (
                    ("stdout", out, expected[1]),
                    ("stderr", err, expected[2]),
                ):
                    if text != wanted:
                        self.fail("%s: %s" % (stream, e2e.describe_difference(wanted, text)))


class Attacker(Fixture):
    """Each forbidden call, made from inside the shipped program after the open (a tracer stops it
    at its first read of the inventory and makes the call in that read's place), fails without
    effect or finds nothing left to reach (inherited descriptors are closed, standard input is
    the null device); a call through another architecture's entry point ends the process.

    The same call where the kernel refuses the filter (the tracer makes its answer an error), or
    made before the program has done anything, succeeds, which shows that each would do harm."""

    STANDARD_INPUT = b"typed at the terminal\n"
    INHERITED = b"an inherited file\n"

    def setUp(self):
        reason = why_unconfined()
        if reason:
            self.skipTest(reason)
        if not e2e.OPTIONS.attacker:
            self.skipTest("no attacker given (--attacker; an x86-64 Linux build makes one)")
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
        # Standard input as a terminal gives it: open for reading and writing.
        self.standard_input = self.write("standard-input", self.STANDARD_INPUT)
        # A file the program inherited open for reading and writing, beside the pipe.
        self.inherited = self.write("inherited", self.INHERITED)

    def attack(self, action, refuse=(), place="read"):
        """Runs the binary under the attacker, making `action` at `place` (see attacker.c), with
        the kernel made to refuse the calls `refuse`; returns (status, stdout, stderr)."""
        stdin = os.open(self.standard_input, os.O_RDWR)
        inherited = os.open(self.inherited, os.O_RDWR)
        try:
            fd = self.leak_write if action == "write-other-descriptor" else inherited
            variables = {
                "KESTROLA_ATTACKER_ACTION": action,
                "KESTROLA_ATTACKER_FROM": place,
                "KESTROLA_ATTACKER_PATH": self.secret if action == "open-file" else self.created,
                "KESTROLA_ATTACKER_PROGRAM": shutil.which("touch") or "/usr/bin/touch",
                "KESTROLA_ATTACKER_PID": str(os.getpid()),
                "KESTROLA_ATTACKER_FD": str(fd),
                "KESTROLA_ATTACKER_REFUSE": ",".join(refuse),
            }
            return e2e.run_binary(
                [self.small],
                prefix=[e2e.OPTIONS.attacker],
                env=clean_env(**variables),
                stdin=stdin,
                pass_fds=[self.leak_write, inherited],
            )
        finally:
            os.close(stdin)
            os.close(inherited)

    def leaked(self):
        try:
            return os.read(self.leak_read, 100)
        except BlockingIOError:
            return b""

    def harm_done(self):
        """What the attack left behind outside the process."""
        with open(self.standard_input, "rb") as f:
            standard_input = f.read()
        with open(self.inherited, "rb") as f:
            inherited = f.read()
        return {
            "created": os.path.exists(self.created),
            "signals": list(self.signals),
            "leaked": self.leaked(),
            "standard input": standard_input,
            "inherited file": inherited,
        }

    def no_harm(self, **harm):
        expected = {
            "created": False,
            "signals": [],
            "leaked": b"",
            "standard input": self.STANDARD_INPUT,
            "inherited file": self.INHERITED,
        }
        expected.update(harm)
        return expected

    def undo_harm(self):
        if os.path.exists(self.created):
            os.remove(self.created)
        self.signals.clear()
        self.write("standard-input", self.STANDARD_INPUT)
        self.write("inherited", self.INHERITED)

    def assert_no_harm(self):
        self.assertEqual(self.harm_done(), self.no_harm())

    @staticmethod
    def failed(action, errno):
        return (86, b"", b"attacker: %s failed (errno %d)\n" % (action.encode(), errno))

    @staticmethod
    def succeeded(action, found=b""):
        return (86, b"", b"attacker: %s succeeded\n" % action.encode() + found)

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
        ("map-executable", {}),  # makes room for injected machine code
        ("make-executable", {}),  # turns data into machine code
        ("read-process-clock", {}),  # another process's CPU time
        ("probe-process-clock", {}),  # whether a process exists
        ("wait-on-process-clock", {}),  # times another process
    ]

    def test_the_attack_is_made_inside_the_confined_program(self):
        self.assertEqual(self.attack("nothing"), (0, self.expected_small, b""))
        self.assertEqual(
            self.attack("status"),
            (0, self.expected_small, b"attacker: Seccomp 2 NoNewPrivs 1\n"),
        )
        # Before the program has done anything, it is not confined yet.
        self.assertEqual(
            self.attack("status", place="start"),
            (0, self.expected_small, b"attacker: Seccomp 0 NoNewPrivs 0\n"),
        )

    def test_each_forbidden_call_is_refused(self):
        for action, _ in self.ACTIONS:
            with self.subTest(action=action):
                self.assertEqual(self.attack(action), self.failed(action, 1))
                self.assert_no_harm()

    def test_another_processs_lock_is_out_of_reach(self):
        # A priority-inheriting lock names its owner by thread id: the kernel looks that process
        # up (whether it exists) and lends it priority. EAGAIN unconfined: this process is alive.
        self.assertEqual(self.attack("try-lock-of-process"), self.failed("try-lock-of-process", 1))
        self.assertEqual(
            self.attack("try-lock-of-process", refuse=("seccomp",)),
            self.failed("try-lock-of-process", 11),
        )

    def test_a_clock_devices_clock_is_refused(self):
        # A clock id of the kind that names a descriptor, with this process's id where a CPU
        # clock's process would be: not one of its own clocks. Unconfined the kernel answers
        # for the descriptor (EINVAL or EBADF), which no call of the program needs.
        self.assertEqual(
            self.attack("read-descriptor-clock"), self.failed("read-descriptor-clock", 1)
        )
        status, out, err = self.attack("read-descriptor-clock", refuse=("seccomp",))
        self.assertEqual((status, out), (86, b""))
        self.assertRegex(err, rb"^attacker: read-descriptor-clock failed \(errno (9|22)\)\n$")

    def test_a_call_of_another_architecture_ends_the_process(self):
        if platform.machine() != "x86_64":
            self.skipTest("x32 and i386 calls are x86-64's")
        for action in ("x32-call", "i386-call"):
            with self.subTest(action=action):
                self.assertEqual(self.attack(action), self.KILLED)

    def test_standard_input_is_out_of_reach(self):
        changed = {"standard input": b"leak" + self.STANDARD_INPUT[4:]}
        cases = [
            # (action, what it finds and changes when made before the program has done anything,
            #  its failure once the inventory is open, its failure without the filter)
            ("read-standard-input", self.STANDARD_INPUT, {}, 1, None),  # None: reads nothing
            ("write-standard-input", b"", changed, 9, 9),  # EBADF: the null device, read-only
            ("map-standard-input", self.STANDARD_INPUT, changed, 1, 13),  # EACCES: read-only
        ]
        for action, found, harm, errno, unfiltered_errno in cases:
            with self.subTest(action=action, place="start"):
                self.assertEqual(self.attack(action, place="start"), self.succeeded(action, found))
                self.assertEqual(self.harm_done(), self.no_harm(**harm))
                self.undo_harm()
            with self.subTest(action=action, place="read"):
                self.assertEqual(self.attack(action), self.failed(action, errno))
                self.assert_no_harm()
            # Without the filter, standard input is the null device all the same.
            with self.subTest(action=action, filter="refused"):
                self.assertEqual(
                    self.attack(action, refuse=("seccomp",)),
                    (
                        self.succeeded(action)
                        if unfiltered_errno is None
                        else self.failed(action, unfiltered_errno)
                    ),
                )
                self.assert_no_harm()

    def test_inherited_descriptors_are_out_of_reach(self):
        # (what the kernel can do, what it is made to refuse, the write's errno: EBADF once the
        # descriptor is closed, EPERM when the filter refuses a descriptor other than 1 and 2).
        # Reading or mapping any descriptor but the inventory's is refused whatever the kernel.
        kernels = [
            ("close_range", (), 9),
            ("no close_range", ("close_range",), 9),  # closed from the listing
            ("no close_range, no listing", ("close_range", "listings"), 1),
            # A listing that cannot be read to its end may have left some open.
            ("no close_range, a listing that fails", ("close_range", "listing-reads"), 1),
        ]
        for kernel, refuse, write_errno in kernels:
            self.assertEqual(self.attack("nothing", refuse), (0, self.expected_small, b""))
            cases = [
                ("write-other-descriptor", write_errno),  # writes to an inherited pipe
                ("read-other-descriptor", 1),  # reads an inherited file
                ("map-other-descriptor", 1),  # maps it shared, to read and change it
            ]
            for action, errno in cases:
                with self.subTest(action=action, kernel=kernel):
                    self.assertEqual(self.attack(action, refuse), self.failed(action, errno))
                    self.assert_no_harm()

    def test_a_refused_filter_leaves_the_process_as_it_was(self):
        # The kernel is asked whether it will take a filter before anything changes: where it will
        # not, the inherited descriptors stay open and no_new_privs stays unset.
        for refuse in (("seccomp",), ("prctl",)):
            with self.subTest(refused=refuse):
                self.assertEqual(
                    self.attack("status", refuse),
                    (0, self.expected_small, b"attacker: Seccomp 0 NoNewPrivs 0\n"),
                )
                self.assertEqual(
                    self.attack("read-other-descriptor", refuse),
                    self.succeeded("read-other-descriptor", self.INHERITED),
                )
                self.assert_no_harm()

    def test_the_own_clocks_and_locks_stay_usable(self):
        # The system's clocks and the process's own CPU time, however the C library names it, and
        # a plain futex word of its own.
        self.assertEqual(self.attack("read-own-clocks"), self.succeeded("read-own-clocks"))

    def test_each_call_succeeds_without_the_filter(self):
        actions = self.ACTIONS + [
            ("write-other-descriptor", {"leaked": b"leak"}),
            ("read-other-descriptor", {}),  # what it read is in its report
            ("map-other-descriptor", {"inherited file": b"leak" + self.INHERITED[4:]}),
        ]
        # A refused filter leaves the inherited descriptors open.
        for action, harm in actions:
            with self.subTest(action=action):
                status, out, err = self.attack(action, refuse=("seccomp",))
                if action == "start-process":  # touch has replaced the program
                    self.assertEqual((status, out, err), (0, b"", b""))
                elif action in ("read-other-descriptor", "map-other-descriptor"):
                    self.assertEqual((status, out, err), self.succeeded(action, self.INHERITED))
                else:
                    self.assertEqual((status, out, err), self.succeeded(action))
                self.assertEqual(self.harm_done(), self.no_harm(**harm))
                self.undo_harm()


if __name__ == "__main__":
    # The attacker: tests/support/attacker.c, a tracer.
    e2e.main(paths={"--attacker": "KESTROLA_ATTACKER"})
