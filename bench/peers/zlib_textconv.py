#!/usr/bin/env python3
"""The textconv a user writes in five minutes: copy four header lines, inflate the rest."""
import sys
import zlib

with open(sys.argv[1], "rb") as inventory:
    out = sys.stdout.buffer
    header = [inventory.readline() for _ in range(4)]
    out.writelines(header)
    body = inventory.read()
    out.write(zlib.decompress(body) if b"zlib" in header[3] else body)
