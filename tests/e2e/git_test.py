"""git runs the binary as the textconv program of inventories, end to end.

A repository in a temporary folder, with no user or system configuration, marks `*.inv` with the
diff driver objects-inv and gives the built binary as its textconv program. Three releases of a
Sphinx-built project's inventory (tests/data/sphinx/demo-v*.inv) are committed one after the
other. git diff, git log -p, git show and git blame must then show the inventory's lines as text:
the lines removed and added are computed here from each version's text, decoded with Python's
zlib, not from the binary's output. Every check runs with and without
diff.objects-inv.cachetextconv. Last, a version whose zlib stream is corrupt is committed, and
the message and status with which git stops are pinned.

The README's recipe ("Using it with git") is run as it stands, its commands taken from the README
itself, by a shell, with HOME an empty folder and no identity for git: each form must give readable
diffs to a git that has nothing but itself on its PATH, and the optional cache, and the bare name,
must fail as the README says they do.

Run: python3 tests/e2e/git_test.py --binary build/dev/kestrola
"""

import collections
import os
import re
import shutil
import subprocess
import tempfile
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


# --- The README's recipe, followed literally ----------------------------------------------------


def readme_recipe():
    """The shell blocks of the README's "Using it with git" (up to its next heading), by what they
    set up: {"repository": ..., "global": ..., "cache": ...}."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Using it with git\n") + 1 :]
    section = section[: section.index("\n#", 1)]
    blocks = re.findall(r"^```sh\n(.*?)^```$", section, re.M | re.S)
    recipe = {}
    for block in blocks:
        kind = (
            "cache"
            if "cachetextconv" in block
            else "global"
            if "--global" in block
            else "repository"
        )
        assert kind not in recipe, "two %s blocks in the README's recipe" % kind
        recipe[kind] = block
    assert sorted(recipe) == ["cache", "global", "repository"], blocks
    return recipe


@e2e.needs_native_linux("the program on the PATH of a shell")
class ReadmeRecipeTest(InventoryVersions):
    """The README's commands, run as they stand by a shell, on a machine where git has no identity
    and no configuration (HOME is an empty folder). The shell that runs them finds kestrola on its
    PATH, in a folder whose name holds a space; the git that shows the diffs later has nothing on
    its PATH but git."""

    def setUp(self):
        super().setUp()
        self.recipe = readme_recipe()
        tools = os.path.join(self.dir, "my tools")
        os.makedirs(tools)
        os.symlink(e2e.BINARY, os.path.join(tools, "kestrola"))
        self.shell_path = tools + os.pathsep + os.environ.get("PATH", os.defpath)
        git_only = os.path.join(self.dir, "git only")
        os.makedirs(git_only)
        os.symlink(shutil.which("git"), os.path.join(git_only, "git"))
        self.git_path = git_only

    def follow(self, repo, kind, cwd=None):
        """Runs the recipe's block `kind` as a user's shell would, in the repository."""
        env = {**repo.env, "PATH": self.shell_path}
        proc = e2e.run_command(["sh", "-e", "-c", self.recipe[kind]], cwd=cwd or repo.path, env=env)
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))

    def empty_home(self, repo):
        home = os.path.join(repo.root, "home")
        os.makedirs(home)
        repo.env["HOME"] = home
        del repo.env["XDG_CONFIG_HOME"]
        repo.env["PATH"] = self.git_path
        return home

    def assert_readable(self, repo, shas):
        diff = repo.git("diff", "HEAD~1").stdout
        self.assert_change(diff, self.lines[1], self.lines[2])
        self.assert_change(repo.git("show", shas[1]).stdout, self.lines[0], self.lines[1])
        log = repo.git("log", "-p", "-1", shas[1]).stdout
        self.assert_change(log, self.lines[0], self.lines[1])

    def test_each_form_gives_readable_diffs_without_identity(self):
        for kind in ("repository", "global"):
            with self.subTest(form=kind):
                repo, shas = self.repository(False, textconv=False, identity=False)
                home = self.empty_home(repo)
                self.assertEqual(os.listdir(home), [])
                self.follow(repo, kind, cwd=repo.path if kind == "repository" else home)
                self.assert_readable(repo, shas)

    def test_cache_step_needs_an_identity(self):
        repo, shas = self.repository(False, textconv=False, identity=False)
        self.empty_home(repo)
        self.follow(repo, "repository")
        self.follow(repo, "cache")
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

    def test_bare_name_needs_the_program_on_the_path_of_git(self):
        repo, shas = self.repository(False, textconv=False, identity=False)
        self.empty_home(repo)
        self.follow(repo, "repository")
        repo.git("config", "diff.%s.textconv" % DRIVER, "kestrola")
        proc = repo.git("diff", "HEAD~1", check=False)
        self.assertEqual(proc.returncode, GIT_FATAL_STATUS)
        self.assertEqual(
            proc.stderr, b"error: cannot run kestrola: No such file or directory\n" + GIT_GIVES_UP
        )
        repo.env["PATH"] = self.shell_path
        self.assert_readable(repo, shas)


if __name__ == "__main__":
    e2e.main()
