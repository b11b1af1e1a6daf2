#!/usr/bin/env python3
"""Soak run: convert a generated inventory of about 1 GiB of decoded text, with a few lines over
1 MiB, and check that the output is byte-identical (by SHA-256, streaming) and that peak memory
stays flat whatever the size.

    tools/soak.py --binary build/release/kestrola [--gib 1.0] [--dir /tmp]

Prints the digest check, the peak RSS (from /usr/bin/time) and the wall time. Not part of the test
suite: it takes a minute or two and needs a few hundred MiB of disk.
"""

import argparse
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from e2e_support import inventory_header  # noqa: E402 (found through the path above)

HEADER = inventory_header("Soak")


def generate(path, target_bytes, long_lines, seed=1):
    """Writes the inventory; returns (digest of the expected output, decoded size, lines)."""
    rng = random.Random(seed)
    digest = hashlib.sha256(HEADER)
    compressor = zlib.compressobj(6)
    roles = [b"py:function", b"py:class", b"py:method", b"std:label", b"std:doc", b"c:function"]
    size = lines = 0
    # Places for the long lines, spread over the text.
    long_at = {int(target_bytes * (i + 1) / (long_lines + 1)) for i in range(long_lines)}
    next_long = sorted(long_at)
    with open(path, "wb") as out:
        out.write(HEADER)
        while size < target_bytes:
            block = []
            for _ in range(4096):
                n = rng.randrange(1 << 30)
                name = b"package.module%d.Class%d.method_%x" % (n % 97, n % 1013, n)
                block.append(
                    b"%s %s 1 api/module%d.html#$ -\n" % (name, roles[n % len(roles)], n % 97)
                )
            if next_long and size >= next_long[0]:
                next_long.pop(0)
                block.append(b"long." + b"x" * (1 << 20) + b"%d py:data 1 long.html#$ -\n" % size)
            chunk = b"".join(block)
            size += len(chunk)
            lines += len(block)
            digest.update(chunk)
            out.write(compressor.compress(chunk))
        out.write(compressor.flush())
    return digest.hexdigest(), size, lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--gib", type=float, default=1.0)
    parser.add_argument("--long-lines", type=int, default=3)
    parser.add_argument("--dir", default=None)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=args.dir) as tmp:
        path = os.path.join(tmp, "soak.inv")
        t0 = time.monotonic()
        expected, size, lines = generate(path, int(args.gib * (1 << 30)), args.long_lines)
        print(
            "generated %d bytes of text in %d lines (%d bytes on disk) in %.1f s"
            % (size, lines, os.path.getsize(path), time.monotonic() - t0)
        )
        rss_file = os.path.join(tmp, "rss")
        t0 = time.monotonic()
        proc = subprocess.Popen(
            ["/usr/bin/time", "-o", rss_file, "-f", "%M %e %U %S", args.binary, path],
            stdout=subprocess.PIPE,
        )
        digest = hashlib.sha256()
        total = 0
        while True:
            chunk = proc.stdout.read(1 << 20)
            if not chunk:
                break
            digest.update(chunk)
            total += len(chunk)
        status = proc.wait()
        wall = time.monotonic() - t0
        with open(rss_file) as f:
            rss_kib, elapsed, user, system = f.read().split()[-4:]
        same = digest.hexdigest() == expected
        print(
            "status %d, output %d bytes, digest %s"
            % (status, total, "identical" if same else "DIFFERENT")
        )
        print(
            "peak RSS %s KiB, elapsed %s s (user %s s, system %s s), wall with reader %.1f s"
            % (rss_kib, elapsed, user, system, wall)
        )
        return 0 if status == 0 and same else 1


if __name__ == "__main__":
    sys.exit(main())
