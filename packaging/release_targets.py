#!/usr/bin/env python3
"""The release targets: every file a release carries comes from one entry of TARGETS below.

packaging/dist.sh builds the targets of the system it runs on, each with the configure preset
`dist-NAME` of CMakePresets.json; tests/dist checks the same targets' files; the release workflow
(.github/workflows/release.yml) runs both on each system that builds some. Adding a target of a
kind that exists is one entry here and its preset; README.md's "Release files" table describes
each file, and tests/dist holds the table to this list.

As a program, for the shell scripts:

  release_targets.py targets HOST VERSION   one line per target built on HOST (linux, macos):
                                           NAME KIND FILE [WHEEL-PLATFORM-TAG...]
  release_targets.py files HOST VERSION     the names of the files HOST makes (HOST all: every
                                           system's), one a line, sorted
  release_targets.py python-files VERSION   the wheels and the sdist of every system, likewise"""

import sys
from dataclasses import dataclass

# Where a target is built: "linux" by `cmake --workflow --preset dist` on Debian 12 (CI here and
# the release workflow's dist job), "macos" by the same workflow on the release workflow's Mac.
HOSTS = ("linux", "macos")


@dataclass(frozen=True)
class Target:
    # Names the preset (dist-NAME), the build folder and the archive (kestrola-VERSION-NAME.KIND).
    name: str
    host: str
    # "tar.gz" or "zip": an archive of the program and the documents; "deb": the Debian package;
    # "sdist": the source as a Python package.
    kind: str
    # What the program is: the executable format and the machines it holds code for, as the
    # checks read them from its headers.
    program: tuple = ()
    # The platform tags of the Python wheel that holds the same program; none: no wheel.
    wheel: tuple = ()
    # Debian's name of the package's architecture (kind "deb").
    debian_arch: str = ""

    def archive(self, version):
        if self.kind == "deb":
            return f"kestrola_{version}_{self.debian_arch}.deb"
        if self.kind == "sdist":
            return f"kestrola-{version}.tar.gz"
        return f"kestrola-{version}-{self.name}.{self.kind}"

    def wheel_file(self, version):
        """The wheel's name: the tags, sorted and joined with dots, as the wheel tool writes it."""
        if not self.wheel:
            return None
        return f"kestrola-{version}-py3-none-{'.'.join(sorted(self.wheel))}.whl"

    def files(self, version):
        return [name for name in (self.archive(version), self.wheel_file(version)) if name]


TARGETS = [
    # Fully static: no C library needed, so pip may install the wheel on glibc (manylinux) and musl
    # (musllinux) systems alike. glibc 2.17 is the oldest whose systems (CentOS 7) have a kernel it
    # runs on, musl 1.1 the oldest that pip's musl tags tell apart from 1.0.
    Target(
        "x86_64-linux",
        "linux",
        "tar.gz",
        program=("elf", "x86_64"),
        wheel=("manylinux_2_17_x86_64", "manylinux2014_x86_64", "musllinux_1_1_x86_64"),
    ),
    Target(
        "aarch64-linux",
        "linux",
        "tar.gz",
        program=("elf", "aarch64"),
        wheel=("manylinux_2_17_aarch64", "manylinux2014_aarch64", "musllinux_1_1_aarch64"),
    ),
    Target("x86_64-windows", "linux", "zip", program=("pe", "x86_64"), wheel=("win_amd64",)),
    # zlib from zlib1g, so that a security update of zlib reaches the program.
    Target("deb", "linux", "deb", program=("elf", "x86_64"), debian_arch="amd64"),
    Target("sdist", "linux", "sdist"),
    # One program with code for both Mac processors (Apple silicon and Intel), for macOS 11 or
    # later; zlib and the C++ library are the system's.
    Target(
        "universal2-macos",
        "macos",
        "tar.gz",
        program=("mach-o", "arm64", "x86_64"),
        wheel=("macosx_11_0_universal2",),
    ),
]


def targets(host):
    return [t for t in TARGETS if host in (t.host, "all")]


def files(host, version):
    return sorted(name for t in targets(host) for name in t.files(version))


def python_files(version):
    """What goes to the Python package index: every wheel and the sdist."""
    return sorted(
        name
        for t in TARGETS
        for name in t.files(version)
        if name.endswith(".whl") or t.kind == "sdist"
    )


def main(argv):
    if argv[:1] == ["targets"] and len(argv) == 3 and argv[1] in HOSTS:
        for target in targets(argv[1]):
            print(" ".join([target.name, target.kind, target.archive(argv[2]), *target.wheel]))
    elif argv[:1] == ["files"] and len(argv) == 3 and argv[1] in (*HOSTS, "all"):
        print("\n".join(files(argv[1], argv[2])))
    elif argv[:1] == ["python-files"] and len(argv) == 2:
        print("\n".join(python_files(argv[1])))
    else:
        print(__doc__.split("\n\n")[-1], file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
