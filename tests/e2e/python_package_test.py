"""The Python package of the wheels (packaging/python/kestrola) and their page on the package index.

- `python -m kestrola ARGS...` gives what the program gives, byte for byte, with the same status:
  on POSIX by becoming the program (one process, no fork), and through a child process as on
  Windows. The package runs from a copy laid out as an installer lays it out, beside a copy of the
  built binary among the scripts. The program gets the signals as from a shell (a file-size limit
  ends both alike), and a program that cannot be started gives a shell's 126 or 127.
- kestrola.find_kestrola_bin() names the program in the scripts folder of the installation that
  holds the package, for each scheme an installer uses (a virtual environment or prefix, --user,
  --home, --target), on POSIX by running it and for Windows by its layouts; never a kestrola on the
  PATH or in another installation's folder.
- The package description (packaging/python/description.md, pyproject.toml's readme), rendered as
  the index renders it (readme_renderer), has absolute links only: a relative or in-page link leads
  nowhere there. (Its git recipe is held to the README's by tests/e2e/git_test.py.)

Run: python3 tests/e2e/python_package_test.py --binary build/dev/kestrola
"""

import html.parser
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import sysconfig
import unittest
import urllib.parse

import e2e_support as e2e
from e2e_support import needs_native_linux

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_DIR = os.path.join(SOURCE_DIR, "packaging", "python", "kestrola")
DESCRIPTION = os.path.join(SOURCE_DIR, "packaging", "python", "description.md")
SPHINX_DIR = os.path.join(SOURCE_DIR, "tests", "data", "sphinx")

sys.path.insert(0, os.path.dirname(PACKAGE_DIR))
import kestrola  # noqa: E402 (the package of the source tree, found through the path above)

FINDER = "import kestrola; print(kestrola.find_kestrola_bin())"
# The Windows branch of `python -m kestrola`, run here: the program as a child, its status passed.
AS_CHILD = (
    "import sys, kestrola.__main__ as m; sys.exit(m.main(sys.argv[1:], replace_process=False))"
)


def scheme_folders(scheme, prefix):
    """The package and scripts folders of an install scheme of this Python, below `prefix`."""
    variables = {v: prefix for v in kestrola._PREFIX_VARIABLES}
    paths = sysconfig.get_paths(scheme, vars=variables)
    return paths["platlib"], paths["scripts"]


def install_copy(packages, scripts, program="kestrola", binary=None):
    """Lays out the package in `packages` and the program (a copy of `binary`, by default the
    built one) in `scripts`, as an installer does; returns the program's path."""
    shutil.copytree(PACKAGE_DIR, os.path.join(packages, "kestrola"))
    os.makedirs(scripts, exist_ok=True)
    path = os.path.join(scripts, program)
    shutil.copy2(binary or e2e.BINARY, path)
    return path


def python_command(packages, code, *args):
    """The command that runs `code` with this Python, the package found in `packages` alone: no
    site folder of the machine's, no PYTHONPATH."""
    bootstrap = "import sys; sys.path.insert(0, sys.argv.pop(1)); " + code
    return [sys.executable, "-S", "-E", "-c", bootstrap, packages, *args]


def python_in(packages, code, *args, env=None, **kwargs):
    """Runs python_command(packages, code, *args)."""
    return subprocess.run(
        python_command(packages, code, *args),
        env=env or e2e.clean_environment(),
        capture_output=True,
        timeout=e2e.HANG_GUARD_SECONDS,
        **kwargs,
    )


def module_command(args):
    """`python -m kestrola ARGS`, with no site folder of the machine's: the package comes from the
    PYTHONPATH of module_environment()."""
    return [sys.executable, "-S", "-m", "kestrola", *args]


NO_LEAK_CHECK = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))


def module_environment(packages, **settings):
    return e2e.clean_environment(PYTHONPATH=packages, **settings)


def process_status(pid):
    """The fields of /proc/PID/status, by name."""
    with open("/proc/%s/status" % pid) as f:
        return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)


def child_processes(pid):
    children = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            if process_status(entry).get("PPid") == str(pid):
                children.append(int(entry))
        except OSError:
            continue  # ended meanwhile
    return children


# --- python -m kestrola -------------------------------------------------------------------------


@needs_native_linux("the built program run by Python")
class RunModuleTest(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-module-"

    def setUp(self):
        super().setUp()
        self.packages, scripts = scheme_folders("posix_prefix", os.path.join(self.dir, "env"))
        self.program = install_copy(self.packages, scripts)
        with open(os.path.join(SPHINX_DIR, "demo-v2.inv"), "rb") as f:
            inventory = f.read()
        self.write("demo.inv", inventory)
        self.write("corrupt.inv", inventory[:-1] + bytes([inventory[-1] ^ 0xFF]))

    # Arguments, and the status the program gives for them.
    CASES = [
        (["demo.inv"], 0),
        (["corrupt.inv"], 1),
        (["missing.inv"], 1),
        (["--help"], 0),
        (["--version"], 0),
        ([], 2),
        (["--frobnicate", "demo.inv"], 2),
        (["--", "-odd name.inv"], 1),
    ]

    def check_same_as_program(self, run):
        for args, status in self.CASES:
            with self.subTest(args=args):
                direct = subprocess.run(
                    [self.program, *args],
                    cwd=self.dir,
                    env=e2e.clean_environment(),
                    capture_output=True,
                    timeout=e2e.HANG_GUARD_SECONDS,
                )
                self.assertEqual(direct.returncode, status, direct.stderr)
                proc = run(args)
                self.assertEqual(
                    (proc.returncode, proc.stdout, proc.stderr),
                    (direct.returncode, direct.stdout, direct.stderr),
                )

    def test_exec_gives_what_the_program_gives(self):
        self.check_same_as_program(
            lambda args: subprocess.run(
                module_command(args),
                cwd=self.dir,
                env=module_environment(self.packages),
                capture_output=True,
                timeout=e2e.HANG_GUARD_SECONDS,
            )
        )

    def test_child_gives_what_the_program_gives(self):
        self.check_same_as_program(
            lambda args: python_in(self.packages, AS_CHILD, *args, cwd=self.dir)
        )

    @unittest.skipUnless(shutil.which("strace"), "strace is missing: install strace")
    def test_python_becomes_the_program(self):
        log = os.path.join(self.dir, "trace")
        proc = subprocess.run(
            [
                "strace",
                "-f",
                "-qq",
                "-s",
                "4096",
                "-o",
                log,
                "-e",
                "trace=execve,clone,clone3,fork,vfork",
            ]
            + module_command(["--version"]),
            # LeakSanitizer (a sanitizer build) cannot work under a tracer: it would end the run.
            env=module_environment(self.packages, ASAN_OPTIONS=NO_LEAK_CHECK),
            capture_output=True,
            timeout=e2e.HANG_GUARD_SECONDS,
        )
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(log) as f:
            calls = [line.split(None, 1) for line in f.read().splitlines()]
        # Python starts, and the program takes its place in the same process: Python starts no
        # other before. (What the program does after is its own: a sanitizer's threads, say.)
        names = [(pid, re.match(r"(\w+)\(", call).group(1)) for pid, call in calls[:2]]
        self.assertEqual(names, [(calls[0][0], "execve")] * 2, calls)
        self.assertIn(
            'execve("%s", ["%s", "--version"]' % (self.program, self.program), calls[1][1]
        )

    def ways_to_run(self):
        """`python -m kestrola` by each of its paths: (path, command for the arguments, its
        environment)."""
        return [
            ("exec", module_command, module_environment(self.packages)),
            (
                "child",
                lambda args: python_command(self.packages, AS_CHILD, *args),
                e2e.clean_environment(),
            ),
        ]

    def start(self, command, env):
        """`command` started in the scratch folder, both output streams on pipes, for a test that
        reads while it runs."""
        return subprocess.Popen(
            command, cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env
        )

    def test_a_closed_pipe_ends_both_alike(self):
        # The program meets its reader gone as from a shell, whatever Python set for itself.
        self.write("big.inv", e2e.inventory(e2e.numbered_entries(200000)))

        def run(command, env):
            with self.start(command, env) as proc:
                proc.stdout.read(10)
                proc.stdout.close()
                return proc.wait(timeout=e2e.HANG_GUARD_SECONDS), proc.stderr.read()

        direct = run([self.program, "big.inv"], e2e.clean_environment())
        for path, command, env in self.ways_to_run():
            with self.subTest(path=path):
                self.assertEqual(run(command(["big.inv"]), env), direct)

    def test_a_file_size_limit_ends_both_alike(self):
        # Output to a regular file beyond the file-size limit (`ulimit -f`): the program dies of
        # SIGXFSZ, as from a shell. Left ignored, as Python has it for itself, the write would fail
        # with EFBIG instead, and the program report it and give 1.
        self.write("big.inv", e2e.inventory(e2e.numbered_entries(20000)))
        limit = 64 * 1024

        def limit_file_size():
            resource.setrlimit(
                resource.RLIMIT_FSIZE, (limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1])
            )

        def run(command, env, output):
            with open(self.path(output), "wb") as f:
                proc = subprocess.run(
                    command,
                    cwd=self.dir,
                    env=env,
                    stdout=f,
                    stderr=subprocess.PIPE,
                    preexec_fn=limit_file_size,
                    timeout=e2e.HANG_GUARD_SECONDS,
                )
            with open(self.path(output), "rb") as f:
                return proc.returncode, f.read(), proc.stderr

        direct = run([self.program, "big.inv"], e2e.clean_environment(), "direct.out")
        self.assertEqual((direct[0], len(direct[1]), direct[2]), (-signal.SIGXFSZ, limit, b""))
        for path, command, env in self.ways_to_run():
            with self.subTest(path=path):
                self.assertEqual(run(command(["big.inv"]), env, path + ".out"), direct)

    def test_the_program_keeps_no_signal_disposition_of_pythons(self):
        # What the program ignores and blocks, read from the kernel while it runs (held on a full
        # pipe), is what it has when started directly: Python ignores SIGPIPE and SIGXFSZ for
        # itself, and through a child keeps Ctrl+C from ending itself. (The program ignores
        # SIGPIPE of its own accord; SIGXFSZ it leaves as it finds it.)
        self.write("big.inv", e2e.inventory(e2e.numbered_entries(200000)))

        def signal_masks(command, env):
            with self.start(command, env) as proc:
                try:
                    # Python writes nothing there: the program is running once a byte comes.
                    self.assertEqual(len(proc.stdout.read(1)), 1)
                    pid = proc.pid
                    if process_status(pid)["Name"] != "kestrola":
                        [pid] = child_processes(pid)
                    status = process_status(pid)
                    self.assertEqual(status["Name"], "kestrola")
                    return status["SigIgn"], status["SigBlk"]
                finally:
                    proc.stdout.close()
                    proc.wait(timeout=e2e.HANG_GUARD_SECONDS)

        direct = signal_masks([self.program, "big.inv"], e2e.clean_environment())
        self.assertFalse(int(direct[0], 16) & 1 << (signal.SIGXFSZ - 1))
        for path, command, env in self.ways_to_run():
            with self.subTest(path=path):
                self.assertEqual(signal_masks(command(["big.inv"]), env), direct)

    def test_a_program_that_cannot_run_gives_a_shells_status(self):
        # 127 where the system finds nothing to run, 126 where it finds the file and will not
        # start it: as a shell gives, asked for the same file.
        with open(e2e.BINARY, "rb") as f:
            binary = f.read()
        cases = [
            ("missing", None, None, 127),
            ("not executable", binary, 0o644, 126),
            ("not a format the system runs", bytes(64), 0o755, 126),
            ("its interpreter missing", b"#!%s\n" % self.path("no-shell").encode(), 0o755, 127),
        ]
        for what, contents, mode, status in cases:
            with self.subTest(program=what):
                if os.path.exists(self.program):
                    os.remove(self.program)
                if contents is not None:
                    with open(self.program, "wb") as f:
                        f.write(contents)
                    os.chmod(self.program, mode)
                shell = subprocess.run(
                    ["sh", "-c", '"$0" --version', self.program], capture_output=True
                )
                self.assertEqual(shell.returncode, status, shell.stderr)
                for path, command, env in self.ways_to_run():
                    proc = subprocess.run(
                        command(["--version"]),
                        env=env,
                        capture_output=True,
                        timeout=e2e.HANG_GUARD_SECONDS,
                    )
                    self.assertEqual((path, proc.returncode, proc.stdout), (path, status, b""))
                    self.assertRegex(proc.stderr, rb"^python -m kestrola: ")

    def test_without_the_program_says_so_and_runs_no_other(self):
        # A kestrola on the PATH is another installation's: it must not stand in.
        decoy = os.path.join(self.dir, "decoy")
        os.makedirs(decoy)
        with open(os.path.join(decoy, "kestrola"), "w") as f:
            f.write("#!/bin/sh\necho decoy\n")
        os.chmod(os.path.join(decoy, "kestrola"), 0o755)
        os.remove(self.program)
        path = decoy + os.pathsep + os.environ.get("PATH", "")
        proc = subprocess.run(
            module_command(["--version"]),
            env=module_environment(self.packages, PATH=path),
            capture_output=True,
            timeout=e2e.HANG_GUARD_SECONDS,
        )
        self.assertEqual(proc.returncode, 127)
        self.assertEqual(proc.stdout, b"")
        self.assertRegex(proc.stderr, rb"^python -m kestrola: no kestrola in the scripts folder")
        finder = python_in(self.packages, FINDER, env=e2e.clean_environment(PATH=path))
        self.assertIn(b"FileNotFoundError", finder.stderr)


# --- Where the finder looks ----------------------------------------------------------------------


class FinderTest(e2e.ScratchFolderCase):
    scratch_prefix = "kestrola-finder-"

    def posix_layouts(self):
        """(what, package folder, scripts folder) as installers lay them out on POSIX."""
        root = self.dir
        layouts = []
        for scheme, what in [
            ("posix_prefix", "a virtual environment, or pip --prefix"),
            ("posix_user", "pip --user"),
            ("posix_home", "pip --home"),
            ("posix_local", "Debian's system Python"),
        ]:
            if scheme in sysconfig.get_scheme_names():
                prefix = os.path.join(root, scheme, "prefix dir")
                layouts.append((what, *scheme_folders(scheme, prefix)))
        target = os.path.join(root, "target")
        layouts.append(("pip --target", target, os.path.join(target, "bin")))
        return layouts

    @needs_native_linux("the built program in a POSIX layout")
    def test_names_the_program_of_its_own_installation(self):
        for what, packages, scripts in self.posix_layouts():
            with self.subTest(layout=what):
                program = install_copy(packages, scripts)
                # Other installations' programs: on the PATH, and where pip --target would have
                # put its scripts.
                decoy = os.path.join(self.dir, "on-path")
                os.makedirs(decoy, exist_ok=True)
                shutil.copy2(e2e.BINARY, os.path.join(decoy, "kestrola"))
                if scripts != os.path.join(packages, "bin"):
                    os.makedirs(os.path.join(packages, "bin"))
                    shutil.copy2(e2e.BINARY, os.path.join(packages, "bin", "kestrola"))
                env = e2e.clean_environment(PATH=decoy + os.pathsep + os.environ.get("PATH", ""))
                proc = python_in(packages, FINDER, env=env)
                self.assertEqual((proc.returncode, proc.stderr), (0, b""))
                self.assertEqual(proc.stdout.decode(), program + "\n")
                # By the path it printed, the program runs as itself.
                version = subprocess.run(
                    [proc.stdout.decode().strip(), "--version"], capture_output=True
                )
                self.assertEqual(version.returncode, 0)
                self.assertTrue(version.stdout.startswith(b"kestrola "))

    def test_windows_layouts(self):
        # How pip, pipx and uv lay out the Windows wheel: the package in the scheme's
        # Lib\site-packages (--user: %APPDATA%\Python\Python311\site-packages) and kestrola.exe in
        # its Scripts; pip --target and --home put the scripts in bin\. The file's contents do not
        # matter to the finder.
        root = self.dir
        nt_layouts = kestrola._install_layouts(
            kestrola._scheme_names("nt"),
            {"py_version_nodot_plat": "311", "py_version_nodot": "311"},
        )
        cases = [
            ("virtual environment", "venv/Lib/site-packages", "venv/Scripts"),
            (
                "Python's own folder",
                "Program Files/Python311/Lib/site-packages",
                "Program Files/Python311/Scripts",
            ),
            (
                "pip --user",
                "AppData/Roaming/Python/Python311/site-packages",
                "AppData/Roaming/Python/Python311/Scripts",
            ),
            ("pip --home", "home/lib/python", "home/bin"),
            ("pip --target", "target", "target/bin"),
        ]
        for what, packages, scripts in cases:
            with self.subTest(layout=what):
                packages = os.path.join(root, packages)
                program = os.path.join(root, scripts, "kestrola.exe")
                os.makedirs(os.path.join(packages, "kestrola"))
                os.makedirs(os.path.dirname(program), exist_ok=True)
                open(program, "wb").close()
                # Where pip --target would have put it: another installation's.
                decoy = os.path.join(packages, "bin", "kestrola.exe")
                if decoy != program:
                    os.makedirs(os.path.dirname(decoy))
                    open(decoy, "wb").close()
                self.assertEqual(
                    kestrola._find_program(packages, nt_layouts, "kestrola.exe"), program
                )
        with self.assertRaises(FileNotFoundError):
            lone = os.path.join(root, "lone", "Lib", "site-packages")
            os.makedirs(lone)
            kestrola._find_program(lone, nt_layouts, "kestrola.exe")

    def test_package_through_a_link_finds_the_program_beside_the_real_folder(self):
        # lib64 -> lib, as a virtual environment has it on 64-bit systems.
        packages, scripts = scheme_folders("posix_prefix", os.path.join(self.dir, "env"))
        program = os.path.join(scripts, "kestrola")
        os.makedirs(packages)
        os.makedirs(scripts)
        open(program, "wb").close()
        elsewhere = os.path.join(self.dir, "link to site")
        os.symlink(packages, elsewhere)
        layouts = kestrola._install_layouts(["posix_prefix"])
        self.assertEqual(kestrola._find_program(elsewhere, layouts, "kestrola"), program)


# --- The package index's page ---------------------------------------------------------------------


def renderer_python():
    """A Python with readme_renderer: this one, or the system's (Debian's python3-readme-renderer)
    where another python3 comes first on the PATH; None when neither has it."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(candidate):
            probe = e2e.run_command([candidate, "-c", "import readme_renderer.markdown"])
            if probe.returncode == 0:
                return candidate
    return None


RENDER = """import sys, readme_renderer.markdown
html = readme_renderer.markdown.render(sys.stdin.read())
if html is None:
    sys.exit("readme_renderer could not render the description")
sys.stdout.write(html)
"""


def render_markdown(python, text):
    proc = subprocess.run([python, "-c", RENDER], input=text.encode(), capture_output=True)
    if proc.returncode != 0:
        raise AssertionError(proc.stderr.decode())
    return proc.stdout.decode()


class LinkCollector(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src"):
                self.links.append(value or "")


def links_that_lead_nowhere(rendered):
    """The links of a rendered page that only work beside the source tree or on the README's own
    page: relative ones, in-page ones (#heading), and any not over https."""
    collector = LinkCollector()
    collector.feed(rendered)
    bad = []
    for link in collector.links:
        parts = urllib.parse.urlsplit(link)
        if parts.scheme != "https" or not parts.netloc:
            bad.append(link)
    return bad


@unittest.skipUnless(
    renderer_python(), "readme_renderer is missing: install python3-readme-renderer"
)
class DescriptionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.python = renderer_python()
        with open(DESCRIPTION, encoding="utf-8") as f:
            cls.text = f.read()

    def test_is_the_package_description(self):
        with open(os.path.join(SOURCE_DIR, "pyproject.toml"), encoding="utf-8") as f:
            pyproject = f.read()
        readme = re.search(
            r"^readme = \{ file = \"([^\"]+)\", content-type = \"([^\"]+)\" \}$", pyproject, re.M
        )
        self.assertIsNotNone(readme, "pyproject.toml names no readme file")
        self.assertEqual(
            (os.path.join(SOURCE_DIR, readme.group(1)), readme.group(2)),
            (DESCRIPTION, "text/markdown"),
        )

    def test_renders_with_absolute_links_only(self):
        rendered = render_markdown(self.python, self.text)
        self.assertIn("<h2>Install</h2>", rendered)
        self.assertIn("find_kestrola_bin", rendered)
        self.assertEqual(links_that_lead_nowhere(rendered), [])
        # The full README is one link away.
        self.assertIn('href="https://github.com/kestrola/kestrola#readme"', rendered)

    def test_the_check_finds_each_kind_of_link_that_leads_nowhere(self):
        cases = [
            ("[security](docs/security.md)", ["docs/security.md"]),
            ("[install](#install)", ["#install"]),
            ("![logo](images/logo.png)", ["images/logo.png"]),
            ("[elsewhere](//github.com/kestrola/kestrola/x)", ["//github.com/kestrola/kestrola/x"]),
            (
                "[plain](http://github.com/kestrola/kestrola/x)",
                ["http://github.com/kestrola/kestrola/x"],
            ),
            ("[home](https://github.com/kestrola/kestrola/x#y)", []),
            ("<https://github.com/kestrola/kestrola/z>", []),
        ]
        for markdown, bad in cases:
            with self.subTest(markdown=markdown):
                rendered = render_markdown(self.python, markdown + "\n")
                self.assertEqual(links_that_lead_nowhere(rendered), bad)


if __name__ == "__main__":
    e2e.main()
