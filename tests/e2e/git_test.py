"""git runs the binary as the textconv program of inventories, end to end.

A repository in a temporary folder, with no user or system configuration, marks `*.inv` with the
diff driver objects-inv and gives the built binary as its textconv program. Three releases of a
Sphinx-built project's inventory (tests/data/sphinx/demo-v*.inv) are committed one after the
other. git diff, git log -p, git show and git blame must then show the inventory's lines as text:
the lines removed and added are computed here from each version's text, decoded with Python's
zlib, not from the binary's output. Every check runs with and without
diff.objects-inv.cachetextconv. Last, a version whose zlib stream is corrupt is committed, and
the message and status with which git stops are pinned.

The recipe of "Using it with git" must be the same in README.md, the manual page's EXAMPLES (as
groff renders them) and the package index's page, and the demo must use it. Each document's commands
are run as they stand, by a shell, with HOME an empty folder and no identity for git: found on the
shell's PATH, in folders whose names need no quoting and some that do, the program's path is stored
as it is or quoted as the shell needs, and a git that has nothing but itself on its PATH gives
readable diffs; traced with strace, that git starts the program itself, with no shell between,
unless the path needs quoting. Where the shell finds no kestrola, nothing is stored, a message says
so and the status is 1, and the shell goes on. The optional cache, and the bare name, must fail as
the README says they do.

Run: python3 tests/e2e/git_test.py --binary build/dev/kestrola
"""

import collections
import os
import re
import shutil
import subprocess
import tempfile
import textwrap
import zlib

import e2e_support as e2e

HERE = os.path.dirname(os.path.abspath(__file__))
SPHINX_DIR = os.path.join(HERE, "..", "data", "sphinx")
README = os.path.join(HERE, "..", "..", "README.md")
VERSION_FILES = ["demo-v1.inv", "demo-v2.inv", "demo-v3.inv"]

# Deep in the tree, as a Sphinx build leaves it, so the attribute is seen to match at any depth.
INVENTORY = "docs/_build/html/objects.inv"
DRIVER = "objects-inv"
NOTES_REF = "refs/notes/textconv/" + DRIVER

CORRUPT_REPORT = e2e.ERR_DEFLATE
# What git 2.39 prints after it: a textconv program that exits non-zero stops the command.
GIT_GIVES_UP = b"fatal: unable to read files to diff\n"
GIT_FATAL_STATUS = 128
HEX = set("0123456789abcdef")


def decoded_text(data):
    """The four header lines as they stand, then the zlib body, one "\\n"-ended line each."""
    want = e2e.expected_conversion(data)
    assert (want.kind, want.status) == ("zlib", 0), "the versions are well-formed zlib inventories"
    return want.stdout


def text_lines(text):
    return text.decode("utf-8").splitlines()


def expected_change(old, new):
    """The lines a minimal diff removes and adds, in file order.

    Valid because every line of a version is unique and the kept lines stay in the same order
    (checked once for the data): the kept lines are then the longest common subsequence, so any
    minimal diff, git's included, removes and adds exactly the others.
    """
    old_set, new_set = set(old), set(new)
    return [line for line in old if line not in new_set], [
        line for line in new if line not in old_set
    ]


def changed_lines(diff_text):
    """Removed and added lines of a unified diff, without the file header lines."""
    removed, added = [], []
    in_hunk = False
    for line in diff_text.splitlines():
        if line.startswith("diff --git "):
            in_hunk = False
        elif line.startswith("@@ "):
            in_hunk = True
        elif in_hunk and line.startswith("-"):
            removed.append(line[1:])
        elif in_hunk and line.startswith("+"):
            added.append(line[1:])
    return removed, added


IDENTITY = {
    "GIT_AUTHOR_NAME": "Ada Author",
    "GIT_AUTHOR_EMAIL": "ada@example.org",
    "GIT_COMMITTER_NAME": "Ada Author",
    "GIT_COMMITTER_EMAIL": "ada@example.org",
}


class Repository:
    """A git repository in a temporary folder, isolated from every configuration of the machine.

    With `identity` False, git has none but for the commits made here: no user.name or user.email
    anywhere, and none made up from the machine's name (user.useConfigOnly, given on the command
    line, stands in for a machine whose name gives no mail address). With `textconv` None, the
    diff driver is left to the caller."""

    def __init__(self, root, textconv, cache, identity=True):
        self.root = root
        self.path = os.path.join(root, "repo")
        self.env = {k: v for k, v in e2e.clean_environment().items() if not k.startswith("GIT_")}
        self.env.pop("EMAIL", None)
        self.env.update(
            {
                "HOME": root,
                "XDG_CONFIG_HOME": os.path.join(root, ".config"),
                "GIT_CONFIG_NOSYSTEM": "1",
                "GIT_PAGER": "cat",
                "PAGER": "cat",
                "LC_ALL": "C",
                "TZ": "UTC",
            }
        )
        self.identity = identity
        if identity:
            self.env.update(IDENTITY)
        self.commits = 0
        os.makedirs(os.path.join(self.path, os.path.dirname(INVENTORY)))
        self.git("init", "-q", "-b", "main", ".")
        if textconv is None:
            return
        self.git("config", "diff.%s.textconv" % DRIVER, e2e.shell_command(textconv))
        if cache:
            self.git("config", "diff.%s.cachetextconv" % DRIVER, "true")
        with open(os.path.join(self.path, ".gitattributes"), "w") as f:
            f.write("*.inv diff=%s\n" % DRIVER)
        self.git("add", ".gitattributes")

    def git(self, *args, check=True, env=None):
        options = [] if self.identity else ["-c", "user.useConfigOnly=true"]
        proc = e2e.run_command(
            ["git", *options, *args],
            cwd=self.path,
            env=env or self.env,
            stdin=subprocess.DEVNULL,
            timeout=e2e.HANG_GUARD_SECONDS,
        )
        if check and proc.returncode != 0:
            raise AssertionError(
                "git %s failed with %d:\n%s"
                % (" ".join(args), proc.returncode, proc.stderr.decode(errors="replace"))
            )
        return proc

    def put(self, data):
        with open(os.path.join(self.path, INVENTORY), "wb") as f:
            f.write(data)

    def commit(self, data, message):
        self.put(data)
        self.commits += 1
        # Distinct, fixed dates keep the order of the history certain.
        date = "2024-01-%02dT12:00:00Z" % self.commits
        self.env["GIT_AUTHOR_DATE"] = self.env["GIT_COMMITTER_DATE"] = date
        self.git("add", INVENTORY)
        self.git("commit", "-q", "-m", message, env={**self.env, **IDENTITY})
        return self.git("rev-parse", "HEAD").stdout.decode().strip()


class InventoryVersions(e2e.ScratchFolderCase):
    """Three versions of an inventory, their texts, and repositories that hold them."""

    scratch_prefix = "kestrola-git-"

    @classmethod
    def setUpClass(cls):
        cls.data = []
        for name in VERSION_FILES:
            with open(os.path.join(SPHINX_DIR, name), "rb") as f:
                cls.data.append(f.read())
        cls.texts = [decoded_text(d) for d in cls.data]
        cls.lines = [text_lines(t) for t in cls.texts]

    def repository(self, cache, textconv=None, identity=True):
        """A fresh repository holding the three versions, one commit each; with textconv False,
        no diff driver."""
        root = tempfile.mkdtemp(dir=self.dir)
        textconv = None if textconv is False else textconv or e2e.BINARY
        repo = Repository(root, textconv, cache, identity)
        shas = [repo.commit(d, "Release %d" % (i + 1)) for i, d in enumerate(self.data)]
        return repo, shas

    def assert_change(self, output, old, new):
        text = output.decode("utf-8")
        self.assertNotIn("Binary files", text)
        self.assertEqual(changed_lines(text), expected_change(old, new))


class GitTextconv(InventoryVersions):
    def test_versions_suit_the_expected_change(self):
        # expected_change() relies on this; a regenerated data set that breaks it must say so.
        for name, lines in zip(VERSION_FILES, self.lines):
            repeated = [line for line, n in collections.Counter(lines).items() if n > 1]
            self.assertEqual(repeated, [], name)
        for old, new in zip(self.lines, self.lines[1:]):
            new_set, old_set = set(new), set(old)
            self.assertEqual(
                [line for line in old if line in new_set], [line for line in new if line in old_set]
            )
            removed, added = expected_change(old, new)
            self.assertTrue(removed and added, "each release must remove and add lines")

    def test_diff_between_commits_and_of_the_work_tree(self):
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                repo, shas = self.repository(cache)
                for i in range(2):
                    out = repo.git("diff", shas[i], shas[i + 1], "--", INVENTORY).stdout
                    self.assert_change(out, self.lines[i], self.lines[i + 1])
                # Uncommitted: v1 put back over v3 in the work tree and in the index.
                repo.put(self.data[0])
                self.assert_change(repo.git("diff").stdout, self.lines[2], self.lines[0])
                repo.git("add", INVENTORY)
                self.assert_change(
                    repo.git("diff", "--cached").stdout, self.lines[2], self.lines[0]
                )

    def test_log_shows_every_release_as_text(self):
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                repo, _ = self.repository(cache)
                # \x01 cannot occur in the texts, so it marks where each commit's part begins.
                out = repo.git("log", "-p", "--format=%x01%s", "--", INVENTORY).stdout.decode()
                parts = {p.split("\n", 1)[0]: p for p in out.split("\x01")[1:]}
                self.assertEqual(sorted(parts), ["Release 1", "Release 2", "Release 3"])
                self.assert_change(parts["Release 1"].encode(), [], self.lines[0])
                for i in (1, 2):
                    self.assert_change(
                        parts["Release %d" % (i + 1)].encode(), self.lines[i - 1], self.lines[i]
                    )

    def test_show_gives_the_change_and_the_whole_text(self):
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                repo, shas = self.repository(cache)
                self.assert_change(repo.git("show", shas[1]).stdout, self.lines[0], self.lines[1])
                self.assert_change(repo.git("show", "HEAD").stdout, self.lines[1], self.lines[2])
                for sha, text in zip(shas, self.texts):
                    blob = "%s:%s" % (sha, INVENTORY)
                    self.assertEqual(repo.git("show", "--textconv", blob).stdout, text)
                    self.assertEqual(repo.git("cat-file", "--textconv", blob).stdout, text)

    def test_blame_names_the_release_that_brought_each_line(self):
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                repo, shas = self.repository(cache)
                porcelain = repo.git("blame", "--porcelain", "HEAD", "--", INVENTORY).stdout
                got, sha = [], None
                for line in porcelain.decode("utf-8").split("\n"):
                    if line.startswith("\t"):
                        got.append((sha, line[1:]))
                    elif len(line) > 40 and line[40] == " " and all(c in HEX for c in line[:40]):
                        sha = line[:40]
                want = []
                for line in self.lines[2]:
                    first = 2
                    while first > 0 and line in self.lines[first - 1]:
                        first -= 1
                    want.append((shas[first], line))
                self.assertEqual(got, want)
                self.assertEqual({s for s, _ in want}, set(shas), "every release owns a line")

    def test_cache_keeps_each_text_in_notes_and_is_used_instead_of_the_program(self):
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                # A copy of the binary, deleted later to see who still needs it.
                program = os.path.join(tempfile.mkdtemp(dir=self.dir), "kestrola copy")
                shutil.copy2(e2e.BINARY, program)
                repo, shas = self.repository(cache, textconv=program)
                first = repo.git("log", "-p", "--", INVENTORY).stdout
                notes = repo.git("rev-parse", "--verify", "-q", NOTES_REF, check=False)
                self.assertEqual(notes.returncode, 0 if cache else 1)
                if cache:
                    for sha, text in zip(shas, self.texts):
                        blob = repo.git("rev-parse", "%s:%s" % (sha, INVENTORY)).stdout.strip()
                        note = repo.git("notes", "--ref=textconv/" + DRIVER, "show", blob.decode())
                        self.assertEqual(note.stdout, text)
                os.remove(program)
                again = repo.git("log", "-p", "--", INVENTORY, check=False)
                if cache:
                    self.assertEqual((again.returncode, again.stdout), (0, first))
                else:
                    self.assertEqual(again.returncode, GIT_FATAL_STATUS)
                    self.assertIn(GIT_GIVES_UP, again.stderr)

    def test_a_corrupt_version_stops_git_with_the_programs_report(self):
        # The Adler-32 trailer's last byte flipped: the body inflates to the end, then the
        # checksum does not match, so the damage is certain to be noticed.
        corrupt = self.data[2][:-1] + bytes([self.data[2][-1] ^ 0xFF])
        with self.assertRaises(zlib.error):
            zlib.decompress(corrupt[corrupt.index(b"zlib.\n") + 6 :])
        for cache in (False, True):
            with self.subTest(cachetextconv=cache):
                repo, shas = self.repository(cache)
                bad = repo.commit(corrupt, "Damaged")
                commands = [
                    ("show", bad),
                    ("diff", shas[2], bad),
                    ("log", "-p"),
                    ("blame", bad, "--", INVENTORY),
                ]
                for args in commands:
                    with self.subTest(command=" ".join(args[:1])):
                        proc = repo.git(*args, check=False)
                        self.assertEqual(
                            (proc.returncode, proc.stderr),
                            (GIT_FATAL_STATUS, CORRUPT_REPORT + GIT_GIVES_UP),
                        )
                # git log -p stops inside the newest commit: its subject is out, its diff is not.
                proc = repo.git("log", "-p", "--format=%s", check=False)
                self.assertEqual(proc.stdout, b"Damaged\n\n")
                # The history before it still reads, and the raw bytes can always be had.
                self.assert_change(
                    repo.git("log", "-p", "-1", shas[2]).stdout, self.lines[1], self.lines[2]
                )
                self.assertEqual(repo.git("diff", "--no-textconv", shas[2], bad).returncode, 0)
                self.assertEqual(
                    repo.git("rev-parse", "--verify", "-q", NOTES_REF, check=False).returncode,
                    0 if cache else 1,
                )


# --- The recipe, followed literally, as each document gives it -----------------------------------


SOURCE_DIR = os.path.join(HERE, "..", "..")
MAN_PAGE = os.path.join(SOURCE_DIR, "docs", "kestrola.1")
DESCRIPTION = os.path.join(SOURCE_DIR, "packaging", "python", "description.md")
DEMO = os.path.join(SOURCE_DIR, "tools", "demo.sh")
RECIPE_KINDS = ["cache", "global", "repository"]
# The characters with which groff may print a typographic form where a shell needs the ASCII one
# (a minus sign for "-", curly quotes): in a manual page's commands they are written as escapes.
ROFF_TYPOGRAPHIC = re.compile(r"(?<!\\)[-'`~^]")


def classify_recipe(blocks, where):
    """The blocks that configure the diff driver, by what they set up: {"repository": ...,
    "global": ..., "cache": ...}. Any other block (a command that converts a file) is left out."""
    recipe = {}
    for block in blocks:
        if "diff.objects-inv." not in block:
            continue
        kind = (
            "cache"
            if "cachetextconv" in block
            else "global"
            if "--global" in block
            else "repository"
        )
        assert kind not in recipe, "two %s blocks in the recipe of %s" % (kind, where)
        recipe[kind] = block
    assert sorted(recipe) == RECIPE_KINDS, (where, blocks)
    return recipe


def markdown_section(path, heading):
    """The text under `heading` up to the next heading of any level (a line in a fenced block that
    starts with "#" is a comment, not a heading)."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(heading) + 1
    fenced = False
    for end in range(start, len(lines)):
        if lines[end].startswith("```"):
            fenced = not fenced
        elif not fenced and lines[end].startswith("#"):
            break
    else:
        end = len(lines)
    return "\n".join(lines[start:end]) + "\n"


def fenced_blocks(markdown, language):
    return re.findall(r"^```%s\n(.*?)^```$" % re.escape(language), markdown, re.M | re.S)


def readme_recipe():
    section = markdown_section(README, "## Using it with git")
    return classify_recipe(fenced_blocks(section, "sh"), "README.md")


def description_recipe():
    section = markdown_section(DESCRIPTION, "## Use it with git")
    return classify_recipe(fenced_blocks(section, "sh"), "description.md")


def man_page_examples_source():
    with open(MAN_PAGE, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n.SH EXAMPLES\n") :]
    return section[: section.index("\n.SH ", 1)]


def man_page_recipe():
    """The commands of the manual page's EXAMPLES as `man` shows them: rendered by groff, the
    example blocks (indented deeper than the section's text) cut out and dedented."""
    render = e2e.run_command(
        ["groff", "-ww", "-mandoc", "-Tutf8", "-P-cbou", "-rLL=250n", MAN_PAGE],
        env={**os.environ, "LC_ALL": "C.UTF-8"},
    )
    assert render.returncode == 0 and not render.stderr, render.stderr
    text = render.stdout.decode("utf-8")
    section = text[text.index("\nEXAMPLES\n") + 1 :]
    section = section[section.index("\n") + 1 :]
    lines = section[: re.search(r"^\S", section, re.M).start()].split("\n")
    blocks, block = [], []
    for line in lines + [""]:
        if len(line) - len(line.lstrip(" ")) > 7:
            block.append(line)
        elif block:
            indent = min(len(x) - len(x.lstrip(" ")) for x in block)
            blocks.append("".join(x[indent:] + "\n" for x in block))
            block = []
    return classify_recipe(blocks, "docs/kestrola.1")


def quoted_for_sh(path):
    """`path` as one word for sh: in single quotes, each single quote written '\''."""
    return "'" + path.replace("'", "'\\''") + "'"


# Folders the shell finds the program in, and the textconv value the recipe must store for it:
# the path as it is unless a shell would split it or read a character of it as its own.
PROGRAM_FOLDERS = [
    ("tools", False),
    ("my tools", True),
    ("Ada's tools", True),
    ("tools $HOME", True),
    ("tools-2.0_x86+64", False),
]


# Shells as a user pastes into them: interactive, without the user's start-up files.
INTERACTIVE_SHELLS = [
    ["bash", "--norc", "--noprofile", "-i"],
    ["zsh", "-f", "-i"],
    ["dash", "-i"],
]


def execve_trace(trace_file):
    """The programs a `strace -f -e trace=execve -o FILE` run started, in order."""
    started = []
    with open(trace_file, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = re.match(r'^\d+ +execve\("((?:[^"\\]|\\.)*)", .*\) = 0$', line.rstrip("\n"))
            if match:
                started.append(match.group(1))
    return started


def strace_missing():
    """Why execve cannot be traced here, or None."""
    if shutil.which("strace") is None:
        return "strace is missing: install strace to see which programs git starts"
    probe = e2e.run_command(["strace", "-f", "-e", "trace=execve", "-o", os.devnull, "true"])
    if probe.returncode != 0:
        return "strace cannot trace here: " + probe.stderr.decode(errors="replace").strip()
    return None


@e2e.needs_native_linux("the program on the PATH of a shell")
class RecipeTest(InventoryVersions):
    """The recipe of "Using it with git" is the same in README.md, the manual page's EXAMPLES and
    the package index's page, and each document's commands, run as they stand by a shell, do what
    they say: on a machine where git has no identity and no configuration (HOME is an empty
    folder), the shell that runs them finds kestrola on its PATH, and the git that shows the diffs
    later has nothing on its PATH but git. Where the shell finds no kestrola, nothing is stored."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.recipes = {"README.md": readme_recipe(), "description.md": description_recipe()}
        if shutil.which("groff"):
            cls.recipes["kestrola.1"] = man_page_recipe()

    def setUp(self):
        super().setUp()
        git_only = os.path.join(self.dir, "git only")
        os.makedirs(git_only)
        os.symlink(shutil.which("git"), os.path.join(git_only, "git"))
        self.git_path = git_only

    def program_in(self, folder):
        """A folder holding the program as `kestrola`, and a PATH for the shell with it first."""
        tools = os.path.join(self.dir, folder)
        os.makedirs(tools)
        os.symlink(e2e.BINARY, os.path.join(tools, "kestrola"))
        return os.path.join(tools, "kestrola"), tools + os.pathsep + os.environ.get("PATH", "")

    def fresh(self):
        """A repository of the three versions without a diff driver, and an empty home."""
        repo, shas = self.repository(False, textconv=False, identity=False)
        home = os.path.join(repo.root, "home")
        os.makedirs(home)
        repo.env["HOME"] = home
        del repo.env["XDG_CONFIG_HOME"]
        repo.env["PATH"] = self.git_path
        return repo, shas, home

    def follow(self, repo, block, shell_path, cwd=None, shell_options=("-e",)):
        """Runs a block of the recipe as a user's shell would; returns the CompletedProcess."""
        env = {**repo.env, "PATH": shell_path}
        return e2e.run_command(
            ["/bin/sh", *shell_options, "-c", block], cwd=cwd or repo.path, env=env
        )

    def follow_ok(self, repo, block, shell_path, cwd=None):
        proc = self.follow(repo, block, shell_path, cwd)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        self.assertEqual(proc.stderr, b"")

    def assert_readable(self, repo, shas):
        diff = repo.git("diff", "HEAD~1").stdout
        self.assert_change(diff, self.lines[1], self.lines[2])
        self.assert_change(repo.git("show", shas[1]).stdout, self.lines[0], self.lines[1])
        log = repo.git("log", "-p", "-1", shas[1]).stdout
        self.assert_change(log, self.lines[0], self.lines[1])

    def stored(self, repo, *scope):
        proc = repo.git("config", *scope, "--get", "diff.%s.textconv" % DRIVER, check=False)
        return proc.stdout.decode().rstrip("\n") if proc.returncode == 0 else None

    def test_every_document_gives_the_readmes_recipe(self):
        if "kestrola.1" not in self.recipes:
            self.skipTest("groff is missing: install groff-base to read the manual page")
        for name, recipe in self.recipes.items():
            with self.subTest(document=name):
                self.assertEqual(recipe, self.recipes["README.md"])
        # The demo sets the driver up with the same commands.
        with open(DEMO, encoding="utf-8") as f:
            demo = f.read()
        # Inside a subshell that changes into the repository, indented.
        self.assertIn("\n" + textwrap.indent(self.recipes["README.md"]["repository"], "  "), demo)
        # The package page's PowerShell lines are the README's.
        windows = markdown_section(README, "### On Windows (git for Windows)")
        with open(DESCRIPTION, encoding="utf-8") as f:
            for block in fenced_blocks(f.read(), "powershell"):
                self.assertIn(block, fenced_blocks(windows, "powershell"))

    def test_manual_page_writes_its_commands_in_characters_a_shell_takes(self):
        # groff prints a bare - ' ` ~ ^ as a typographic character on many systems (this one maps
        # them back to ASCII), which a shell does not take: the page writes them as escapes.
        for block in re.findall(r"^\.EX\n(.*?)^\.EE$", man_page_examples_source(), re.M | re.S):
            self.assertEqual(ROFF_TYPOGRAPHIC.findall(block), [], block)
        if "kestrola.1" in self.recipes:
            for block in self.recipes["kestrola.1"].values():
                self.assertTrue(block.isascii(), block)

    def test_found_on_the_shells_path_stores_the_path_as_it_is(self):
        for name, recipe in self.recipes.items():
            for folder, needs_quotes in PROGRAM_FOLDERS:
                for kind in ("repository", "global"):
                    with self.subTest(document=name, folder=folder, form=kind):
                        program, shell_path = self.program_in(os.path.join(name, kind, folder))
                        repo, shas, home = self.fresh()
                        cwd = repo.path if kind == "repository" else home
                        self.follow_ok(repo, recipe[kind], shell_path, cwd)
                        scope = ["--global"] if kind == "global" else ["--local"]
                        want = quoted_for_sh(program) if needs_quotes else program
                        self.assertEqual(self.stored(repo, *scope), want)
                        self.assert_readable(repo, shas)

    def test_not_found_stores_nothing_and_says_what_to_do(self):
        for name, recipe in self.recipes.items():
            for kind in ("repository", "global"):
                with self.subTest(document=name, form=kind):
                    repo, _, home = self.fresh()
                    cwd = repo.path if kind == "repository" else home
                    # Pasted into a shell, which goes on to the next command with the status.
                    pasted = self.follow(
                        repo, recipe[kind] + 'echo "status $?"\n', self.git_path, cwd, ()
                    )
                    self.assertEqual(pasted.stdout, b"status 1\n")
                    self.assertIn(b"kestrola is not on PATH: nothing stored;", pasted.stderr)
                    # In a script run with -e, it stops there.
                    script = self.follow(repo, recipe[kind] + "echo after\n", self.git_path, cwd)
                    self.assertEqual((script.returncode, script.stdout), (1, b""))
                    self.assertEqual(self.stored(repo), None)
                    self.assertEqual(os.listdir(home), [])
                    self.assertFalse(os.path.exists(os.path.join(repo.path, ".gitattributes")))

    def test_pasted_into_an_interactive_shell(self):
        # Pasted lines go to an interactive shell, which expands history ("!") and, as zsh does,
        # may take "#" for a command: the blocks must read the same there, and the shell must stay
        # open after them, with their status.
        recipe = self.recipes["README.md"]
        program, shell_path = self.program_in("tools")
        for argv in INTERACTIVE_SHELLS:
            for found in (True, False):
                with self.subTest(shell=argv[0], found=found):
                    shell = shutil.which(argv[0])
                    if shell is None:
                        self.skipTest("%s is not installed" % argv[0])
                    repo, shas, _ = self.fresh()
                    pasted = recipe["repository"] + 'echo "status $?"\n' + recipe["cache"]
                    env = {**repo.env, "PATH": shell_path if found else self.git_path}
                    env.pop("ENV", None)
                    proc = e2e.run_command(
                        [shell, *argv[1:]],
                        input=pasted.encode(),
                        cwd=repo.path,
                        env=env,
                        timeout=60,
                    )
                    self.assertEqual(proc.stdout, b"status %d\n" % (0 if found else 1))
                    self.assertEqual(self.stored(repo), program if found else None)
                    if found:
                        self.assertEqual(
                            repo.git("config", "diff.%s.cachetextconv" % DRIVER).stdout, b"true\n"
                        )

    def test_git_starts_the_program_without_a_shell(self):
        reason = strace_missing()
        if reason:
            self.skipTest(reason)
        recipe = self.recipes["README.md"]
        for folder, needs_quotes in (("tools", False), ("my tools", True)):
            with self.subTest(folder=folder):
                program, shell_path = self.program_in(folder)
                repo, _, _ = self.fresh()
                self.follow_ok(repo, recipe["repository"], shell_path)
                trace = os.path.join(repo.root, "execve.trace")
                proc = e2e.run_command(
                    ["strace", "-f", "-e", "trace=execve", "-o", trace, "git", "log", "-p"],
                    cwd=repo.path,
                    env={
                        **repo.env,
                        "PATH": self.git_path + os.pathsep + os.environ["PATH"],
                        # LeakSanitizer (a sanitizer build) cannot work under a tracer.
                        "ASAN_OPTIONS": ":".join(
                            filter(None, [repo.env.get("ASAN_OPTIONS"), "detect_leaks=0"])
                        ),
                    },
                    stdin=subprocess.DEVNULL,
                    timeout=e2e.HANG_GUARD_SECONDS,
                )
                self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
                self.assertNotIn(b"Binary files", proc.stdout)
                started = execve_trace(trace)
                runs = [p for p in started if p == program]
                shells = [p for p in started if os.path.basename(p) in ("sh", "dash", "bash")]
                # One version for the first commit, two for each later one.
                self.assertEqual(len(runs), 1 + 2 * (len(VERSION_FILES) - 1), started)
                # A quoted value goes through one shell per run: the trace would show it.
                self.assertEqual(len(shells), len(runs) if needs_quotes else 0, started)

    def test_cache_step_needs_an_identity(self):
        _, shell_path = self.program_in("tools")
        for name, recipe in self.recipes.items():
            with self.subTest(document=name):
                repo, shas, _ = self.fresh()
                self.follow_ok(repo, recipe["repository"], shell_path)
                self.follow_ok(repo, recipe["cache"], shell_path)
                # As the README's Troubleshooting says: every command that converts fails.
                for args in [("diff", "HEAD~1"), ("show", shas[1]), ("log", "-p")]:
                    with self.subTest(command=args[0]):
                        proc = repo.git(*args, check=False)
                        self.assertEqual(proc.returncode, GIT_FATAL_STATUS)
                        self.assertIn(b"Author identity unknown", proc.stderr)
                # With an identity, the cache is kept.
                repo.git("config", "user.name", "Ada Author")
                repo.git("config", "user.email", "ada@example.org")
                self.assert_readable(repo, shas)
                self.assertEqual(repo.git("rev-parse", "--verify", "-q", NOTES_REF).returncode, 0)

    def test_uninstall_lines_remove_what_the_recipe_stored(self):
        section = markdown_section(README, "## Uninstall")
        (block,) = [b for b in fenced_blocks(section, "sh") if "diff.objects-inv" in b]
        lines = block.splitlines(keepends=True)
        _, shell_path = self.program_in("tools")
        recipe = self.recipes["README.md"]
        for kind in ("repository", "global"):
            with self.subTest(form=kind):
                repo, _, home = self.fresh()
                cwd = repo.path if kind == "repository" else home
                self.follow_ok(repo, recipe[kind], shell_path, cwd)
                scope = ["--global"] if kind == "global" else ["--local"]
                repo.git("config", *scope, "diff.%s.cachetextconv" % DRIVER, "true")
                repo.git("config", "user.name", "Ada Author")
                repo.git("config", "user.email", "ada@example.org")
                repo.git("log", "-p")
                self.assertEqual(repo.git("rev-parse", "-q", "--verify", NOTES_REF).returncode, 0)
                # The lines for this form, and the one that drops the cache, in the repository.
                mine = [x for x in lines if ("--global" in x) == (kind == "global")]
                mine += [x for x in lines if "update-ref" in x and x not in mine]
                self.follow_ok(repo, "".join(mine), shell_path)
                settings = repo.git("config", *scope, "--get-regexp", r"^diff\.", check=False)
                self.assertEqual((settings.returncode, settings.stdout), (1, b""))
                notes = repo.git("rev-parse", "-q", "--verify", NOTES_REF, check=False)
                self.assertEqual(notes.returncode, 1)

    def test_bare_name_needs_the_program_on_the_path_of_git(self):
        _, shell_path = self.program_in("tools")
        repo, shas, _ = self.fresh()
        self.follow_ok(repo, self.recipes["README.md"]["repository"], shell_path)
        repo.git("config", "diff.%s.textconv" % DRIVER, "kestrola")
        proc = repo.git("diff", "HEAD~1", check=False)
        self.assertEqual(proc.returncode, GIT_FATAL_STATUS)
        self.assertEqual(
            proc.stderr, b"error: cannot run kestrola: No such file or directory\n" + GIT_GIVES_UP
        )
        repo.env["PATH"] = shell_path
        self.assert_readable(repo, shas)


if __name__ == "__main__":
    e2e.main()
