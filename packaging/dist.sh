#!/usr/bin/env bash
# Builds the release artifacts of this source tree and their checksums:
#
#   kestrola-VERSION-x86_64-linux.tar.gz    fully static program, manual page and documents
#   kestrola-VERSION-aarch64-linux.tar.gz   the same for 64-bit Arm (cross-compiled)
#   kestrola-VERSION-x86_64-windows.zip     static kestrola.exe and the documents (cross-compiled)
#   kestrola_VERSION_ARCH.deb               Debian package, zlib linked from zlib1g
#   kestrola-VERSION-py3-none-PLATFORMS.whl a Python wheel of each static program above, for pip
#   kestrola-VERSION.tar.gz                 the source as a Python sdist, which pip builds with CMake
#   SHA256SUMS                              over all of the above, in sha256sum's format
#
# usage: KESTROLA_VERSION=VERSION packaging/dist.sh [--out DIR] [--work DIR]
#        (the build's dist target runs it so: `cmake --workflow --preset dist`)
#
# Each flavour is configured and built in a folder of its own below the work folder (default
# build/dist-work), with its tool chain named explicitly, so that nothing is taken from whatever
# compiler or build happens to be around. The artifacts go to the out folder (default build/dist).
#
# Every artifact is byte for byte reproducible: two runs with the same SOURCE_DATE_EPOCH give equal
# bytes, from any source and work folder, under any umask. SOURCE_DATE_EPOCH defaults to the time of
# the last commit. Needs the Debian packages of the groups build, cross and release of
# .ci/install_packages.sh (`sudo .ci/install_packages.sh build cross release` installs them).
set -euo pipefail

source_dir=$(cd -- "$(dirname -- "$0")/.." && pwd -P)
out_dir=$source_dir/build/dist
work_dir=$source_dir/build/dist-work
while (($#)); do
  case $1 in
    --out) out_dir=$2; shift 2 ;;
    --work) work_dir=$2; shift 2 ;;
    *) echo "usage: $0 [--out DIR] [--work DIR]" >&2; exit 2 ;;
  esac
done
mkdir -p -- "$out_dir" "$work_dir"
out_dir=$(cd -- "$out_dir" && pwd -P)
work_dir=$(cd -- "$work_dir" && pwd -P)

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct) || {
    echo "dist: not a git checkout: set SOURCE_DATE_EPOCH to the release time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH
# Archive timestamps, sort orders and the modes of staged files must not depend on who runs this.
export TZ=UTC LC_ALL=C
umask 022

# The project's version, which the build hands over (packaging/packaging.cmake) from project().
version=${KESTROLA_VERSION:-}
if [[ -z $version ]]; then
  echo "dist: KESTROLA_VERSION is not set: run this through the build's dist target" \
    "(cmake --workflow --preset dist), which hands it the project's version" >&2
  exit 1
fi
documents=(README.md LICENSE CHANGELOG.md)

# The Python that has the packaging tools: python3 from the PATH, or the system's own where another
# comes first (pyenv, an activated virtual environment).
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import scikit_build_core.build, wheel' 2>/dev/null; then
    python=$candidate
    break
  fi
done
if [[ -z $python ]]; then
  echo "dist: no python3 with scikit-build-core and wheel: install them (Debian 12:" \
    "python3-scikit-build-core from bookworm-backports, python3-wheel)" >&2
  exit 1
fi

say() { printf '\ndist: %s\n' "$*"; }

# Configures and builds one flavour in $work_dir/NAME. Leading CFLAGS=..., CXXFLAGS=... and
# LDFLAGS=... words add compiler and linker flags; the arguments after them go to cmake.
build() {
  local name=$1 dir=$work_dir/$1
  shift
  say "building $name in $dir"
  # No build path may reach a binary: the work folder (which may lie inside the source tree, so it
  # comes last and wins) and the source folder are both written as fixed names. The quotes keep a
  # folder name with spaces in one argument of the compiler's command line.
  local prefix_map="\"-ffile-prefix-map=$source_dir=.\" \"-ffile-prefix-map=$dir=build\""
  local cflags=$prefix_map cxxflags=$prefix_map ldflags=""
  while (($#)); do
    case $1 in
      CFLAGS=*) cflags="${1#CFLAGS=} $cflags" ;;
      CXXFLAGS=*) cxxflags="${1#CXXFLAGS=} $cxxflags" ;;
      LDFLAGS=*) ldflags=${1#LDFLAGS=} ;;
      *) break ;;
    esac
    shift
  done
  cmake -S "$source_dir" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DKESTROLA_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    "$@"
  cmake --build "$dir" --parallel 2 --target kestrola
}

# stage FOLDER PROGRAM STRIP FILE...: a fresh FOLDER with PROGRAM, stripped by STRIP, and the
# FILEs; every file and the folder get fixed modes and the release time.
stage() {
  local stage=$1 program=$2 strip=$3
  shift 3
  rm -rf -- "$stage"
  mkdir -p -- "$stage"
  "$strip" -o "$stage/$(basename -- "$program")" "$program"
  chmod 0755 "$stage" "$stage/$(basename -- "$program")"
  local file
  for file in "$@"; do
    install -m 0644 -- "$file" "$stage/"
  done
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

linux_tarball() {
  local arch=$1 dir=$2 strip=$3
  local name=kestrola-$version-$arch-linux
  local stage=$work_dir/stage/$name
  stage "$stage" "$dir/kestrola" "$strip" "$source_dir/docs/kestrola.1" \
    "${documents[@]/#/$source_dir/}"
  # ustar: the plainest format, which every tar reads; names, owners and times are all fixed.
  tar --create --format=ustar --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner -C "$(dirname -- "$stage")" "$name" |
    gzip -9n >"$out_dir/$name.tar.gz"
  say "wrote $out_dir/$name.tar.gz"
}

windows_zip() {
  local dir=$1
  local name=kestrola-$version-x86_64-windows
  local stage=$work_dir/stage/$name text=$work_dir/stage/windows-text
  # The documents in Windows line endings, so that every editor there shows them as lines; the
  # licence gets a .txt name so that it opens with a double click. The manual page is left out:
  # Windows has no reader for it, and `kestrola --help` and README.md say the same.
  rm -rf -- "$text"
  mkdir -p -- "$text"
  local doc
  for doc in "${documents[@]}"; do
    local target=$doc
    [[ $doc == LICENSE ]] && target=LICENSE.txt
    sed 's/\r*$/\r/' "$source_dir/$doc" >"$text/$target"
  done
  stage "$stage" "$dir/kestrola.exe" x86_64-w64-mingw32-strip "$text"/*
  rm -f -- "$out_dir/$name.zip"
  # -X leaves out the owner and the extra timestamps; with TZ=UTC the one DOS time stored is the
  # release time. The entries are named one by one, in a fixed order.
  local entries=("$name/") file
  for file in "$stage"/*; do
    entries+=("$name/$(basename -- "$file")")
  done
  (cd -- "$(dirname -- "$stage")" && zip -X -9 -q "$out_dir/$name.zip" "${entries[@]}")
  say "wrote $out_dir/$name.zip"
}

# python_wheel NAME PLATFORM...: the Python wheel of the flavour built in $work_dir/NAME, tagged for
# the PLATFORMs. scikit-build-core makes it from that same build folder: it configures it again,
# finds nothing to compile, and installs the stripped program among the wheel's scripts and the
# manual page among its data (packaging/packaging.cmake), so the wheel holds the archive's program. It
# tags a wheel for the machine it runs on (linux_x86_64, which the package index refuses, and
# which a cross build is not for); the wheel tool unpacks it and packs it again with the PLATFORMs'
# tags, writing a new RECORD.
python_wheel() {
  local name=$1 dir=$work_dir/$1
  shift
  local made=$work_dir/wheel/$name
  say "making the wheel of $name"
  rm -rf -- "$made"
  mkdir -p -- "$made"
  (cd -- "$source_dir" && "$python" -c 'import sys
from scikit_build_core.build import build_wheel
build_wheel(sys.argv[1], {"build-dir": sys.argv[2]})' "$made" "$dir")
  "$python" -m wheel unpack --dest "$made/unpacked" "$made"/*.whl
  local roots=("$made"/unpacked/*)
  local root=${roots[0]} wheel_files=("${roots[0]}"/*.dist-info/WHEEL)
  # The one Tag line becomes one per platform, with the same Python and ABI tags, in its place in
  # the header (a line after the blank one that ends the header would be ignored).
  awk -v platforms="$*" '
    /^Tag: / {
      split($2, tag, "-")
      n = split(platforms, platform, " ")
      for (i = 1; i <= n; i++) print "Tag: " tag[1] "-" tag[2] "-" platform[i]
      next
    }
    { print }' "${wheel_files[0]}" >"$made/WHEEL"
  mv -- "$made/WHEEL" "${wheel_files[0]}"
  # wheel 0.38 unpacks without the modes, and pip keeps a script's mode: the scripts are programs.
  chmod 0755 -- "$root"/*.data/scripts/*
  "$python" -m wheel pack --dest-dir "$out_dir" "$root"
}

# The source as pip builds it, by scikit-build-core (pyproject.toml): every file that git does not
# ignore, with fixed owners, modes and times. It is made from a copy of just those files: the
# backend walks every folder below where it starts, build folders included, and follows their
# links, and a Wine prefix's dosdevices/z: is a link to /.
python_sdist() {
  say "making the sdist"
  local tree=$work_dir/sdist-source
  rm -rf -- "$tree"
  mkdir -p -- "$tree"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Tracked files as they are in the work tree (less any deleted), and new ones git would add.
    (cd -- "$source_dir" &&
      git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        [[ -e $file || -L $file ]] && printf '%s\0' "$file"
      done | tar --create --no-recursion --null --files-from=-) | tar --extract -C "$tree"
  else
    tar --create -C "$source_dir" --exclude='./build*' --exclude='./.git' . | tar --extract -C "$tree"
  fi
  (cd -- "$tree" && "$python" -c 'import sys
from scikit_build_core.build import build_sdist
build_sdist(sys.argv[1])' "$out_dir")
}

debian_package() {
  local dir=$1
  rm -rf -- "$dir/package"
  # The tree as it will be installed is staged below the package folder, a path that never reaches
  # the package itself.
  cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$dir/package"
  local debs=("$dir"/package/*.deb)
  cp -- "${debs[@]}" "$out_dir/"
  say "wrote $out_dir/$(basename -- "${debs[0]}")"
}

rm -f -- "$out_dir"/kestrola-*.tar.gz "$out_dir"/kestrola-*.zip "$out_dir"/kestrola_*.deb \
  "$out_dir"/kestrola-*.whl "$out_dir/SHA256SUMS"
say "version $version, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -d "@$SOURCE_DATE_EPOCH" +%F))"

# The static programs carry their C library, so they run on any Linux distribution whatever its C
# library, on every kernel the C library supports (3.2 and later).
build x86_64-linux -DCMAKE_C_COMPILER=x86_64-linux-gnu-gcc \
  -DCMAKE_CXX_COMPILER=x86_64-linux-gnu-g++ -DKESTROLA_FULLY_STATIC=ON
linux_tarball x86_64 "$work_dir/x86_64-linux" x86_64-linux-gnu-strip
# The program needs no C library, so pip may install it on glibc (manylinux) and musl (musllinux)
# systems alike: glibc 2.17 is the oldest whose systems (CentOS 7) have a kernel it runs on, musl
# 1.1 the oldest that pip's musl tags tell apart from 1.0.
python_wheel x86_64-linux manylinux_2_17_x86_64 manylinux2014_x86_64 musllinux_1_1_x86_64

build aarch64-linux -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DKESTROLA_FULLY_STATIC=ON
linux_tarball aarch64 "$work_dir/aarch64-linux" aarch64-linux-gnu-strip
python_wheel aarch64-linux manylinux_2_17_aarch64 manylinux2014_aarch64 musllinux_1_1_aarch64

# The linker would otherwise stamp the build time into the PE header (Debian's MinGW linker writes
# SOURCE_DATE_EPOCH there instead).
build x86_64-windows LDFLAGS=-Wl,--no-insert-timestamp \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DKESTROLA_FULLY_STATIC=ON
windows_zip "$work_dir/x86_64-windows"
python_wheel x86_64-windows win_amd64

# The package links zlib from zlib1g, so that a security update of zlib reaches the program, and is
# built with the flags Debian builds its own packages with, all hardening features on. Debian's own
# path mapping is left to build(), whose maps cover the work folder too and survive spaces.
(
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  build deb CFLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
    CXXFLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_C_COMPILER=x86_64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=x86_64-linux-gnu-g++
)
debian_package "$work_dir/deb"

python_sdist

(
  cd -- "$out_dir"
  # In the C locale the names come sorted, '-' and '.' before '_'.
  sha256sum -- kestrola-"$version"[-.]* kestrola_"$version"_*.deb >SHA256SUMS
)
say "wrote $out_dir/SHA256SUMS"
cat -- "$out_dir/SHA256SUMS"
