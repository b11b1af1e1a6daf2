"""Where bench/prepare puts what bench/run measures."""

import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"
RELEASE_BINARY = ROOT / "build" / "release" / "kestrola"
# The program as the release archives ship it: fully static, no dynamic loader at all.
STATIC_BINARY = ROOT / "build" / "bench-static" / "kestrola"
# The program as `pip install kestrola` puts it into a virtual environment: bench/prepare installs
# the release files' wheel for this machine (`cmake --workflow --preset dist` makes it) there.
DIST_DIR = ROOT / "build" / "dist"
WHEEL_ENVIRONMENT = ROOT / "build" / "bench-wheel"
WHEEL_BINARY = WHEEL_ENVIRONMENT / "bin" / "kestrola"
# Versions of a real inventory committed one after another, for `git log -p`.
HISTORY_VERSIONS = 100
FLOORS = ("inflate_floor", "line_write_floor")

# label, Debian package, path of objects.inv inside it
REAL_INVENTORIES = [
    (
        "werkzeug-45kb",
        "python-werkzeug-doc",
        "./usr/share/doc/python-werkzeug-doc/html/objects.inv",
    ),
    ("cmake-480kb", "cmake-doc", "./usr/share/doc/cmake-data/html/objects.inv"),
    ("python-1mb", "python3.11-doc", "./usr/share/doc/python3.11/html/objects.inv"),
]
ALL_INPUTS = ["startup-4-lines"] + [r[0] for r in REAL_INVENTORIES] + ["generated-50mib"]


def cache_dir():
    """$KESTROLA_BENCH_DIR, else build/bench-data."""
    return Path(os.environ.get("KESTROLA_BENCH_DIR", ROOT / "build" / "bench-data")).resolve()


def input_paths(cache, label):
    """The inventory of an input and the text kestrola must turn it into."""
    folder = cache / "inputs"
    return folder / f"{label}.inv", folder / f"{label}.txt"


def floor_path(cache, name):
    return cache / "bin" / name


def parse_inputs(text):
    """The labels of a comma-separated --inputs value; exits on one it does not know."""
    labels = [label for label in text.split(",") if label]
    unknown = [label for label in labels if label not in ALL_INPUTS]
    if unknown:
        raise SystemExit(
            f"bench/{Path(sys.argv[0]).name}: unknown input {', '.join(unknown)}; "
            f"the inputs are {','.join(ALL_INPUTS)}"
        )
    return labels


def history_repository(cache):
    """The git repository holding HISTORY_VERSIONS versions of one inventory."""
    return cache / "history" / "repo"
