#!/usr/bin/env python3
"""Checks that the release files packaging/dist.sh makes (`cmake --workflow --preset dist`) are
byte for byte reproducible: a second run of the script, from a copy of the source tree in another
folder, with another work folder and under another umask, gives the same bytes for every file this
system makes (packaging/release_targets.py) and the same SHA256SUMS.

Run as `python3 reproducible_test.py --binary <native build>/kestrola --dist-dir <folder of the
release files>`."""

import hashlib
import os
import shutil
import tarfile
import tempfile
import unittest
from pathlib import Path

import dist_test as dist
from dist_test import artifact, run


class ReproducibleTest(unittest.TestCase):
    def test_second_build_elsewhere_gives_equal_bytes(self):
        (archive,) = dist.targets_of("tar.gz")[:1]
        with tarfile.open(artifact(archive.archive(dist.VERSION))) as tar:
            epoch = tar.getmembers()[0].mtime
        with tempfile.TemporaryDirectory(prefix="kestrola-dist-again-") as tmp:
            # Another source folder, another work folder and a strict umask: none of them may show.
            old_umask = os.umask(0o077)
            try:
                source = Path(tmp) / "another source"
                for relative in dist.source_files():
                    if (dist.SOURCE_DIR / relative).is_file():
                        (source / relative).parent.mkdir(parents=True, exist_ok=True)
                        shutil.copy2(dist.SOURCE_DIR / relative, source / relative)
            finally:
                os.umask(old_umask)
            out = Path(tmp) / "out"
            env = {**os.environ, "SOURCE_DATE_EPOCH": str(epoch)}
            proc = run(
                [
                    "bash",
                    source / "packaging" / "dist.sh",
                    "--out",
                    out,
                    "--work",
                    Path(tmp) / "work",
                ],
                env=env,
                preexec_fn=lambda: os.umask(0o077),
            )
            self.assertEqual(
                proc.returncode, 0, proc.stdout.decode()[-4000:] + proc.stderr.decode()[-4000:]
            )
            for name in dist.ARTIFACTS + ["SHA256SUMS"]:
                with self.subTest(artifact=name):
                    self.assertEqual(
                        hashlib.sha256((out / name).read_bytes()).hexdigest(),
                        hashlib.sha256(artifact(name).read_bytes()).hexdigest(),
                    )


if __name__ == "__main__":
    dist.main(module=__name__)
