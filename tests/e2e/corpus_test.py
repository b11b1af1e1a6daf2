"""Real inventories, converted by the binary and compared with an independent decode.

Two sets of files:
- tests/data/debian/*.inv, a few small inventories from Debian documentation packages, committed
  and always run;
- the corpus cache, every file that tools/fetch_debian_inventories.sh extracted from Debian's
  documentation packages (hundreds), run when the cache is there. Its folder is
  $KESTROLA_CORPUS_DIR, else ~/.cache/kestrola/inventories.

The expected result of each file is worked out from its bytes alone by the model in
e2e_support.py, without the binary's reading loop: the four header lines as they stand, then the
whole body inflated by one call of Python's zlib and split into lines. Status, standard output
and standard error are compared byte for byte; a file whose body is corrupt is held to the one
part of its output that does not depend on how the binary chunks its reads.

Run: python3 tests/e2e/corpus_test.py --binary build/dev/kestrola
"""

import os
import sys
import unittest

import e2e_support as e2e
from e2e_support import expected_conversion

HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED_DIR = os.path.join(HERE, "..", "data", "debian")
CACHE_DIR = os.environ.get("KESTROLA_CORPUS_DIR") or os.path.join(
    os.path.expanduser("~"), ".cache", "kestrola", "inventories"
)
FETCH_COMMAND = "tools/fetch_debian_inventories.sh"


def inventory_files(folder, suffix):
    names = sorted(
        n
        for n in os.listdir(folder)
        if n.endswith(suffix) and os.path.isfile(os.path.join(folder, n))
    )
    return [os.path.join(folder, n) for n in names]


class CorpusCase(unittest.TestCase):
    def check_files(self, paths):
        """Converts each file and compares; returns how many files fell in each kind."""
        kinds = {}
        for path in paths:
            with open(path, "rb") as f:
                data = f.read()
            want = expected_conversion(data)
            kinds[want.kind] = kinds.get(want.kind, 0) + 1
            with self.subTest(file=os.path.basename(path)):
                status, out, err = e2e.run_binary([path])
                if want.stderr is None:
                    self.assertEqual(status, want.status)
                    self.assertRegex(err, rb'^Error: UnknownEncoding\(".*"\)\n$')
                else:
                    self.assertEqual((status, err), (want.status, want.stderr))
                if not want.allows_stdout(out):
                    if want.candidate_lines is None:
                        self.fail(e2e.describe_difference(want.stdout, out))
                    decodable = want.stdout + b"".join(
                        line + b"\n" for line in want.candidate_lines
                    )
                    self.fail(
                        "standard output is not the header followed by some of the lines before"
                        " the damage, each with its newline:\n"
                        + e2e.describe_difference(decodable, out)
                    )
        return kinds


class CommittedInventories(CorpusCase):
    def setUp(self):
        self.paths = inventory_files(COMMITTED_DIR, ".inv")

    def test_each_file_converts_like_the_independent_decode(self):
        self.assertTrue(self.paths, "no inventories in " + COMMITTED_DIR)
        kinds = self.check_files(self.paths)
        # They were picked as well-formed real inventories: each must decode cleanly.
        self.assertEqual(
            sum(n for k, n in kinds.items() if k in ("zlib", "plain-text")), len(self.paths), kinds
        )

    def test_readme_lists_exactly_the_committed_files(self):
        with open(os.path.join(COMMITTED_DIR, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        # The first cell of each row of the table is a file name.
        listed = {
            line.split("|")[1].strip().strip("`")
            for line in readme.splitlines()
            if line.startswith("| `")
        }
        self.assertEqual(listed, {os.path.basename(p) for p in self.paths})


class CachedCorpus(CorpusCase):
    def setUp(self):
        if not os.path.isdir(CACHE_DIR):
            self.skipTest(
                "no corpus cache at %s; fetch it with `%s` (or set KESTROLA_CORPUS_DIR)"
                % (CACHE_DIR, FETCH_COMMAND)
            )
        self.paths = inventory_files(CACHE_DIR, "objects.inv")
        if not self.paths:
            self.skipTest(
                "the corpus cache %s holds no inventory; fetch it with `%s`"
                % (CACHE_DIR, FETCH_COMMAND)
            )

    def test_each_file_converts_like_the_independent_decode(self):
        kinds = self.check_files(self.paths)
        packages = {os.path.basename(p).split("__", 1)[0] for p in self.paths}
        summary = ", ".join("%s %d" % kv for kv in sorted(kinds.items()))
        print(
            "\ncorpus: %d files from %d packages in %s (%s)"
            % (len(self.paths), len(packages), CACHE_DIR, summary),
            file=sys.stderr,
        )


if __name__ == "__main__":
    e2e.main()
