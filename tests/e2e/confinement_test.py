#!/usr/bin/env python3
"""The confinement, seen from outside the process.

Once the inventory is open, the process may read it, write standard output and standard error,
manage its memory and exit; on Linux any other call that would reach outside the process fails
with EPERM, and a call through another architecture's entry point ends it with SIGSYS. These tests
check that the filter is in force in the binary under test, in every thread; that code made to
run inside it after the open (a preloaded library standing in for an exploit, on the main thread
or on one started before the filter) can neither open nor create a file, make a socket, signal
another process nor start one, read another process's CPU clock, read or change standard input or
an inherited descriptor, nor write to memory shared with a file or another process; that the
libraries and tools a user may load into an ordinary run (the loader's debugging, a faked clock, a
cache bypass, other allocators) give the output and status they give unconfined, and that under
profilers and leak checkers, which write files of their own, the program runs unconfined and their
output is written; that running out of memory, however early, is reported like any failure; and
that a kernel refusing the filter still gets its conversion, byte for byte, with the process left
as it was.

Run: python3 tests/e2e/confinement_test.py --binary build/dev/kestrola \
         [--intruder build/dev/tests/libkestrola_intruder.so]  (or $KESTROLA_INTRUDER)
"""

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


# Where Debian puts the preloadable libraries a user may run the program with.
MULTIARCH_LIBRARIES = "/usr/lib/%s" % (sysconfig.get_config_var("MULTIARCH") or "")
FAKETIME = MULTIARCH_LIBRARIES + "/faketime/libfaketime.so.1"  # package libfaketime
NOCACHE = "/usr/lib/nocache/nocache.so"  # package nocache
JEMALLOC = MULTIARCH_LIBRARIES + "/libjemalloc.so.2"  # package libjemalloc2
TCMALLOC_MINIMAL = MULTIARCH_LIBRARIES + "/libtcmalloc_minimal.so.4"  # libtcmalloc-minimal4
PROFILER = MULTIARCH_LIBRARIES + "/libprofiler.so.0"  # package libgoogle-perftools4
TCMALLOC = MULTIARCH_LIBRARIES + "/libtcmalloc.so.4"  # package libgoogle-perftools4
MEMUSAGE = MULTIARCH_LIBRARIES + "/libmemusage.so"  # package libc-devtools
PACKAGES = {
    FAKETIME: "libfaketime",
    NOCACHE: "nocache",
    JEMALLOC: "libjemalloc2",
    TCMALLOC_MINIMAL: "libtcmalloc-minimal4",
    PROFILER: "libgoogle-perftools4",
    TCMALLOC: "libgoogle-perftools4",
    MEMUSAGE: "libc-devtools",
}


def skip_without(case, library):
    if library and not os.path.exists(library):
        case.skipTest("needs %s (package %s)" % (library, PACKAGES[library]))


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


@e2e.needs_native_linux("strace")
@unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
class PreloadedRuns(Fixture):
    """Runs with a library or a loader setting of the user's, compared with the same run where
    the filter is refused."""

    def setUp(self):
        reason = why_unconfined()
        if reason:
            self.skipTest(reason)
        if not is_dynamically_linked(e2e.BINARY):
            self.skipTest("a fully static binary has no loader to debug and takes no preload")
        super().setUp()
        # Long enough for the profiler's timer to fire, and for an allocator to return pages.
        self.big = self.write(
            "big.inv", e2e.inventory(e2e.numbered_entries(100000), PROJECT, level=6)
        )
        self.expected_big = HEADER + e2e.numbered_entries(100000)


class OrdinaryRuns(PreloadedRuns):
    """What a user may load into a run, or run it under, gives the same output and status
    confined as unconfined: the libraries make calls of their own after the filter is in."""

    def environments(self):
        return [
            # (what, the variables, the library it needs)
            ("the loader's debugging", {"LD_DEBUG": "libs"}, None),  # getpid, writev at exit
            (
                "a faked clock",  # unlinks its shared memory at exit
                {"LD_PRELOAD": FAKETIME, "FAKETIME": "@2020-01-01 00:00:00"},
                FAKETIME,
            ),
            ("a cache bypass", {"LD_PRELOAD": NOCACHE}, NOCACHE),  # signal masks, fstat, fadvise
            ("another allocator", {"LD_PRELOAD": TCMALLOC_MINIMAL}, TCMALLOC_MINIMAL),
            (
                "an allocator with a thread of its own",  # futex; the thread's rseq, robust list
                {
                    "LD_PRELOAD": JEMALLOC,
                    "MALLOC_CONF": "background_thread:true,dirty_decay_ms:0,muzzy_decay_ms:0",
                },
                JEMALLOC,
            ),
        ]

    @staticmethod
    def without_process_ids(text):
        # The loader's debugging lines start with the process id.
        return re.sub(rb"(?m)^ *[0-9]+:", b"PID:", text)

    def test_each_gives_the_unconfined_result(self):
        shared_memory = os.listdir("/dev/shm") if os.path.isdir("/dev/shm") else None
        try:
            for what, variables, library in self.environments():
                with self.subTest(environment=what):
                    skip_without(self, library)
                    status, out, err = e2e.run_binary([self.big], env=clean_env(**variables))
                    unconfined = unfiltered_run([self.big], variables)
                    self.assertEqual(
                        (status, out, self.without_process_ids(err)),
                        (0, self.expected_big, self.without_process_ids(unconfined[2])),
                    )
                    self.assertEqual(unconfined[:2], (0, self.expected_big))
        finally:
            # What libfaketime could not remove confined (its cleanup is refused).
            for name in os.listdir("/dev/shm") if shared_memory is not None else ():
                if "faketime" in name and name not in shared_memory:
                    os.remove(os.path.join("/dev/shm", name))


class ToolsThatWriteFiles(PreloadedRuns):
    """Profilers, a heap checker and the loader's file output open or write files of their own
    while the program runs, which a confined process cannot: under them the program is not
    confined, and gives the same output, status and profile as where the filter is refused."""

    def tools(self, folder):
        """(what, the variables with the output in `folder`, the library it needs, the name of
        what it writes in `folder`, or None for a report on standard error)"""
        return [
            ("the CPU profiler", {"LD_PRELOAD": PROFILER, "CPUPROFILE": folder + "/cpu.prof"}),
            ("the heap profiler", {"LD_PRELOAD": TCMALLOC, "HEAPPROFILE": folder + "/heap"}),
            ("the heap checker", {"LD_PRELOAD": TCMALLOC, "HEAPCHECK": "normal"}),
            (
                "jemalloc's heap profile",
                {
                    "LD_PRELOAD": JEMALLOC,
                    "MALLOC_CONF": "prof:true,prof_final:true,prof_prefix:%s/jeprof" % folder,
                },
            ),
            (
                "glibc's memory profiler",
                {"LD_PRELOAD": MEMUSAGE, "MEMUSAGE_OUTPUT": folder + "/memusage"},
            ),
            ("the loader's profiler", {"LD_PROFILE": "libc.so.6", "LD_PROFILE_OUTPUT": folder}),
            (
                "the loader's debugging, to a file",
                {"LD_DEBUG": "libs", "LD_DEBUG_OUTPUT": folder + "/debug"},
            ),
        ]

    # What each writes: a profile in the folder, or its report on standard error.
    WRITES = {
        "the CPU profiler": "cpu.prof",
        "the heap profiler": "heap.*.heap",
        "the heap checker": b"No leaks found",
        "jemalloc's heap profile": "jeprof.*.heap",
        "glibc's memory profiler": "memusage",
        "the loader's profiler": "libc.so.6.profile",
        "the loader's debugging, to a file": "debug.*",
    }

    @staticmethod
    def masked(text, folder):
        # The output folder in messages; process ids, and the counts of a profile, which vary
        # from run to run.
        text = text.replace(os.fsencode(folder), b"OUT") if folder else text
        return re.sub(rb"[0-9]+", b"N", text)

    def products(self, folder, pattern):
        written = {}
        for path in glob.glob(os.path.join(folder, pattern)):
            with open(path, "rb") as f:
                written[re.sub(r"[0-9]+", "N", os.path.basename(path))] = f.read()
        return written

    def test_each_runs_unconfined_and_writes_what_it_writes(self):
        for index, (what, variables) in enumerate(self.tools("")):
            with self.subTest(tool=what):
                skip_without(self, variables.get("LD_PRELOAD"))
                runs = {}
                for how in ("confined", "refused"):
                    folder = os.path.join(self.dir, "%s-%d" % (how, index))
                    os.mkdir(folder)
                    variables = dict(self.tools(folder)[index][1])
                    if how == "confined":
                        status, out, err = e2e.run_binary([self.big], env=clean_env(**variables))
                    else:
                        status, out, err = unfiltered_run([self.big], variables)
                    writes = self.WRITES[what]
                    if isinstance(writes, bytes):
                        # A traced process has its heap checker turn itself off: its report is
                        # compared with none.
                        if how == "confined":
                            self.assertIn(writes, err)
                        err = b""
                        written = None
                    else:
                        written = self.products(folder, writes)
                        self.assertTrue(written and all(written.values()), (how, written.keys()))
                    runs[how] = (status, out, self.masked(err, folder), written)
                self.assertEqual(runs["confined"][:3], runs["refused"][:3])
                self.assertEqual(runs["confined"][:2], (0, self.expected_big))
                if what.startswith("the loader's debugging"):
                    self.assertEqual(
                        {n: self.masked(t, "") for n, t in runs["confined"][3].items()},
                        {n: self.masked(t, "") for n, t in runs["refused"][3].items()},
                    )
                    self.assertIn(b"calling fini", b"".join(runs["confined"][3].values()))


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


class Intruder(Fixture):
    """Each forbidden call, made from inside the process after the open, fails without effect or
    finds nothing left to reach (inherited descriptors are closed, standard input is the null
    device); a call through another architecture's entry point ends the process. The same holds
    for a thread started before the filter.

    The same intrusion in a process whose filter was refused (strace makes the kernel's answer an
    error), or made before the program has done anything, succeeds, which shows that each attempt
    would have done harm."""

    REFUSE_FILTER = ("trace=seccomp", "inject=seccomp:error=EINVAL")
    # A kernel before 5.9 cannot close the inherited descriptors with one call; they are closed
    # one by one from the listing in /proc/self/fd instead.
    REFUSE_CLOSE_RANGE = ("trace=close_range", "inject=close_range:error=ENOSYS")

    STANDARD_INPUT = b"typed at the terminal\n"
    INHERITED = b"an inherited file\n"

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
        # Standard input as a terminal gives it: open for reading and writing.
        self.standard_input = self.write("standard-input", self.STANDARD_INPUT)
        # A file the program inherited open for reading and writing, beside the pipe.
        self.inherited = self.write("inherited", self.INHERITED)

    def intrude(self, action, strace_rules=(), place="read", **more):
        """Runs the binary with the intruder armed, making its call from `place` (see intruder.c),
        under strace with `strace_rules` if any, with `more` variables for the intruder; returns
        (status, stdout, stderr)."""
        stdin = os.open(self.standard_input, os.O_RDWR)
        inherited = os.open(self.inherited, os.O_RDWR)
        try:
            fd = self.leak_write if action == "write-other-descriptor" else inherited
            variables = {
                "LD_PRELOAD": e2e.OPTIONS.intruder,
                "KESTROLA_INTRUDER_ACTION": action,
                "KESTROLA_INTRUDER_FROM": place,
                "KESTROLA_INTRUDER_PATH": self.secret if action == "open-file" else self.created,
                "KESTROLA_INTRUDER_PROGRAM": shutil.which("touch") or "/usr/bin/touch",
                "KESTROLA_INTRUDER_PID": str(os.getpid()),
                "KESTROLA_INTRUDER_FD": str(fd),
                **more,
            }
            options = {"stdin": stdin, "pass_fds": [self.leak_write, inherited]}
            if not strace_rules:
                return e2e.run_binary([self.small], env=clean_env(**variables), **options)
            # strace itself must not load the intruder: -E sets the variables for the traced
            # program.
            prefix = ["strace", "-f", "-o", "/dev/null"]
            for rule in strace_rules:
                prefix += [rule] if rule.startswith("-") else ["-e", rule]
            for name, value in variables.items():
                prefix += ["-E", "%s=%s" % (name, value)]
            return e2e.run_binary([self.small], prefix=prefix, env=clean_env(), **options)
        finally:
            os.close(stdin)
            os.close(inherited)

    def refuse_closing(self):
        """strace rules under which neither close_range nor the listings in /proc/self/fd and
        /dev/fd work, so that the inherited descriptors stay open. strace finds a call by its
        count, not its path: one traced run tells which of the program's opens is the listing's."""
        opens = os.path.join(self.dir, "opens")
        self.intrude(
            "nothing", ("trace=openat,close_range", self.REFUSE_CLOSE_RANGE[1], "--output=" + opens)
        )
        with open(opens) as f:
            calls = [line for line in f if "openat(" in line]
        listing = [i for i, line in enumerate(calls, 1) if '"/proc/self/fd"' in line]
        self.assertEqual(len(listing), 1, "the listing is opened once: %r" % calls)
        # Without /proc/self/fd, /dev/fd is opened next.
        return (
            "trace=openat,close_range",
            "inject=openat:error=ENOENT:when=%d..%d" % (listing[0], listing[0] + 1),
            self.REFUSE_CLOSE_RANGE[1],
        )

    def leaked(self):
        try:
            return os.read(self.leak_read, 100)
        except BlockingIOError:
            return b""

    def harm_done(self):
        """What the intrusion left behind outside the process."""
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
        return (86, b"", b"intruder: %s failed (errno %d)\n" % (action.encode(), errno))

    @staticmethod
    def succeeded(action, found=b""):
        return (86, b"", b"intruder: %s succeeded\n" % action.encode() + found)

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

    def test_the_hook_runs_inside_the_confined_process(self):
        self.assertEqual(
            self.intrude("nothing"), (0, self.expected_small, b"intruder: nothing tried\n")
        )
        self.assertEqual(
            self.intrude("nothing", place="thread"),
            (0, self.expected_small, b"intruder: nothing tried from a thread\n"),
        )

    def test_each_forbidden_call_is_refused(self):
        # The same from the main thread and from one started before the filter came in.
        for place in ("read", "thread"):
            for action, _ in self.ACTIONS:
                with self.subTest(action=action, place=place):
                    self.assertEqual(self.intrude(action, place=place), self.failed(action, 1))
                    self.assert_no_harm()

    def test_a_call_of_another_architecture_ends_the_process(self):
        for action in ("x32-call", "i386-call"):
            with self.subTest(action=action):
                if platform.machine() != "x86_64":
                    self.skipTest("x32 and i386 calls are x86-64's")
                status, _, err = self.intrude(action, place="start")
                if status != 86:  # the entry point itself is missing: nothing for a filter
                    self.skipTest("this kernel has no %s entry point (%d)" % (action, status))
                for place in ("read", "thread"):
                    self.assertEqual(self.intrude(action, place=place), self.KILLED)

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
                self.assertEqual(self.intrude(action, place="start"), self.succeeded(action, found))
                self.assertEqual(self.harm_done(), self.no_harm(**harm))
                self.undo_harm()
            for place in ("read", "thread"):
                with self.subTest(action=action, place=place):
                    self.assertEqual(self.intrude(action, place=place), self.failed(action, errno))
                    self.assert_no_harm()
            if shutil.which("strace"):
                # Without the filter, standard input is the null device all the same.
                with self.subTest(action=action, filter="refused"):
                    self.assertEqual(
                        self.intrude(action, self.REFUSE_FILTER),
                        (
                            self.succeeded(action)
                            if unfiltered_errno is None
                            else self.failed(action, unfiltered_errno)
                        ),
                    )
                    self.assert_no_harm()

    def test_inherited_descriptors_are_out_of_reach(self):
        # (what the kernel can do, strace rules, the write's errno: EBADF once the descriptor is
        # closed, EPERM when the filter refuses a descriptor other than 1 and 2). Reading or
        # mapping any descriptor but the inventory's is refused whatever the kernel.
        kernels = [("close_range", (), 9)]
        if shutil.which("strace"):
            kernels += [
                ("no close_range", self.REFUSE_CLOSE_RANGE, 9),  # closed from the listing
                ("no close_range, no /proc", self.refuse_closing(), 1),
            ]
        for kernel, rules, write_errno in kernels:
            self.assertEqual(
                self.intrude("nothing", rules),
                (0, self.expected_small, b"intruder: nothing tried\n"),
            )
            cases = [
                ("write-other-descriptor", write_errno),  # writes to an inherited pipe
                ("read-other-descriptor", 1),  # reads an inherited file
                ("map-other-descriptor", 1),  # maps it shared, to read and change it
            ]
            for action, errno in cases:
                with self.subTest(action=action, kernel=kernel):
                    self.assertEqual(self.intrude(action, rules), self.failed(action, errno))
                    self.assert_no_harm()

    @unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
    def test_a_refused_filter_changes_nothing(self):
        # The stricter reference: no_new_privs refused, the first change the program would make.
        reference = ("trace=prctl", "inject=prctl:error=EINVAL")
        refusals = [r for r in Refused.REFUSALS if "when=" not in r[1] and "seccomp" in r[0]]
        for action, found in (
            ("read-other-descriptor", self.INHERITED),  # still open
            ("read-no-new-privileges", b"no_new_privs 0\n"),  # not set
        ):
            expected = self.succeeded(action, found)
            self.assertEqual(self.intrude(action, reference), expected)
            for rules in refusals:
                with self.subTest(action=action, refusal=rules[1]):
                    # EACCES is also the kernel's answer to a process without no_new_privs: the
                    # refusal is known once it is set, and it stays set.
                    wanted = expected
                    if action == "read-no-new-privileges" and "EACCES" in rules[1]:
                        wanted = self.succeeded(action, b"no_new_privs 1\n")
                    self.assertEqual(self.intrude(action, rules), wanted)
                    self.assert_no_harm()

    def test_the_own_clocks_stay_readable(self):
        # The system's clocks and the process's own CPU time, however the C library names it.
        self.assertEqual(self.intrude("read-own-clocks"), self.succeeded("read-own-clocks"))

    def test_shared_memory_is_a_private_copy(self):
        # A file a tool left mapped shared and writable: what is written there after the filter
        # stays in the process. Without the filter it reaches the file.
        shared = self.write("shared", b"shared by a tool\n")
        cases = [((), b"shared by a tool\n")]
        if shutil.which("strace"):
            cases.append((self.REFUSE_FILTER, b"leak" + b"shared by a tool\n"[4:]))
        for rules, content in cases:
            with self.subTest(filter="refused" if rules else "in force"):
                self.write("shared", b"shared by a tool\n")
                self.assertEqual(
                    self.intrude("write-shared-memory", rules, KESTROLA_INTRUDER_SHARED=shared),
                    self.succeeded("write-shared-memory"),
                )
                with open(shared, "rb") as f:
                    self.assertEqual(f.read(), content)

    def test_a_faked_clock_keeps_its_shared_memory(self):
        # The faketime wrapper shares its clock with every process under it through shared
        # memory, which the shell reads after the program.
        if not shutil.which("faketime"):
            self.skipTest("needs faketime (package faketime)")
        skip_without(self, FAKETIME)
        after = 'od -An -c -N4 "/dev/shm/${FAKETIME_SHARED#* }"'
        variables = [
            "LD_PRELOAD=%s:%s" % (FAKETIME, e2e.OPTIONS.intruder),
            "KESTROLA_INTRUDER_ACTION=write-shared-memory",
        ]
        runs = [("in force", ["env"] + variables, False)]
        if shutil.which("strace"):
            refused = ["strace", "-f", "-o", "/dev/null", "-e", self.REFUSE_FILTER[0]]
            refused += ["-e", self.REFUSE_FILTER[1]]
            for variable in variables:
                refused += ["-E", variable]
            runs.append(("refused", refused, True))
        for how, prefix, leaks in runs:
            with self.subTest(filter=how):
                command = ["faketime", "2020-01-01 00:00:00", "sh", "-c"]
                command += ['"$@" 2>&1 >/dev/null; ' + after, "sh"]
                command += prefix + [str(e2e.BINARY), self.small]
                completed = subprocess.run(command, env=clean_env(), capture_output=True)
                self.assertEqual(completed.returncode, 0, completed.stderr)
                said, shared_memory = completed.stdout.split(b"\n", 1)
                self.assertEqual(said, b"intruder: write-shared-memory succeeded")
                self.assertEqual(shared_memory.split() == [b"l", b"e", b"a", b"k"], leaks)

    @unittest.skipUnless(shutil.which("strace"), "needs strace to refuse the filter")
    def test_each_call_succeeds_without_the_filter(self):
        actions = self.ACTIONS + [
            ("write-other-descriptor", {"leaked": b"leak"}),
            ("read-other-descriptor", {}),  # what it read is in its report
            ("map-other-descriptor", {"inherited file": b"leak" + self.INHERITED[4:]}),
        ]
        # A refused filter leaves the inherited descriptors open.
        rules = self.REFUSE_FILTER
        for action, harm in actions:
            with self.subTest(action=action):
                status, out, err = self.intrude(action, rules)
                if action == "start-process":  # touch has replaced the program
                    self.assertEqual((status, out, err), (0, b"", b""))
                elif action in ("read-other-descriptor", "map-other-descriptor"):
                    self.assertEqual((status, out, err), self.succeeded(action, self.INHERITED))
                else:
                    self.assertEqual((status, out, err), self.succeeded(action))
                self.assertEqual(self.harm_done(), self.no_harm(**harm))
                self.undo_harm()


if __name__ == "__main__":
    # The intruder: tests/support/intruder.c built as a shared library.
    e2e.main(paths={"--intruder": "KESTROLA_INTRUDER"})
