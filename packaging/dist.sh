#!/usr/bin/env bash
# Builds the release files of this source tree that this system makes, and SHA256SUMS over them
# in sha256sum's format. Which files those are, packaging/release_targets.py says, one entry per
# target: on Linux (Debian 12) the fully static programs for x86-64 and arm64 and the Windows
# program in archives with the manual page and the documents, the Debian package (zlib from
# zlib1g), a Python wheel of each archive's program, and the source as a Python sdist; on macOS the
# universal2 program's archive and its wheel. Each target is built with its configure preset
# `dist-NAME` (CMakePresets.json).
#
# usage: KESTROLA_VERSION=VERSION packaging/dist.sh [--out DIR] [--work DIR] [--host linux|macos]
#        (the build's dist target runs it so: `cmake --workflow --preset dist`)
#
# Each target is configured and built in a folder of its own below the work folder (default
# build/dist-work), with its tool chain named by its preset, so that nothing is taken from whatever
# compiler or build happens to be around. The files go to the out folder (default build/dist).
#
# Every file is byte for byte reproducible: two runs with the same SOURCE_DATE_EPOCH give equal
# bytes, from any source and work folder, under any umask. SOURCE_DATE_EPOCH defaults to the time of
# the last commit. Needs the Debian packages of the groups build, cross and release of
# .ci/install_packages.sh (`sudo .ci/install_packages.sh build cross release` installs them). On
# macOS: Xcode's command line tools, ninja, GNU tar and coreutils first on the PATH, and a python3
# with scikit-build-core and wheel.
set -euo pipefail

source_dir=$(cd -- "$(dirname -- "$0")/.." && pwd -P)
out_dir=$source_dir/build/dist
work_dir=$source_dir/build/dist-work
case $(uname -s) in
  Darwin) host=macos ;;
  *) host=linux ;;
esac
while (($#)); do
  case $1 in
    --out) out_dir=$2; shift 2 ;;
    --work) work_dir=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    *) echo "usage: $0 [--out DIR] [--work DIR] [--host linux|macos]" >&2; exit 2 ;;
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

# The archives need GNU tar (and, on macOS, GNU coreutils' date, touch and install).
if ! tar --version 2>/dev/null | grep -q 'GNU tar'; then
  echo "dist: tar is not GNU tar: install it (macOS: brew install gnu-tar coreutils, with their" \
    "gnubin folders first on the PATH)" >&2
  exit 1
fi

# cache_value FOLDER NAME: the value of NAME in the CMake cache of the build in FOLDER.
cache_value() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# build NAME [CMAKE-ARGUMENT...]: configures the target NAME with its preset dist-NAME in
# $work_dir/NAME, with any further arguments, and builds the program.
build() {
  local name=$1 dir=$work_dir/$1
  shift
  say "building $name in $dir"
  # No build path may reach a binary: the work folder (which may lie inside the source tree, so it
  # comes last and wins) and the source folder are both written as fixed names. The quotes keep a
  # folder name with spaces in one argument of the compiler's command line.
  local prefix_map="\"-ffile-prefix-map=$source_dir=.\" \"-ffile-prefix-map=$dir=build\""
  local cflags=$prefix_map cxxflags=$prefix_map
  local args=()
  while (($#)); do
    case $1 in
      CFLAGS=*) cflags="${1#CFLAGS=} $cflags" ;;
      CXXFLAGS=*) cxxflags="${1#CXXFLAGS=} $cxxflags" ;;
      *) args+=("$1") ;;
    esac
    shift
  done
  # A folder the wheel was made from last keeps scikit-build-core's settings, which install the
  # program into that wheel's folders: they go.
  (cd -- "$source_dir" && cmake --preset "dist-$name" -B "$dir" -U 'SKBUILD*' \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" ${args[@]+"${args[@]}"})
  cmake --build "$dir" --parallel 2 --target kestrola
}

# program NAME: installs the program of the target NAME as `cmake --install --strip` does, the way
# scikit-build-core puts it into the wheel, and prints its path.
program() {
  local dir=$work_dir/$1 prefix=$work_dir/install/$1
  rm -rf -- "$prefix"
  cmake --install "$dir" --strip --prefix "$prefix" >&2
  local programs=("$prefix"/bin/kestrola*)
  printf '%s\n' "${programs[0]}"
}

# stage FOLDER PROGRAM FILE...: a fresh FOLDER with PROGRAM and the FILEs; every file and the
# folder get fixed modes and the release time.
stage() {
  local stage=$1 program=$2
  shift 2
  rm -rf -- "$stage"
  mkdir -p -- "$stage"
  install -m 0755 -- "$program" "$stage/"
  chmod 0755 "$stage"
  local file
  for file in "$@"; do
    install -m 0644 -- "$file" "$stage/"
  done
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# tarball NAME FILE: the archive FILE (.tar.gz), the program of NAME with its manual page and the
# documents in a folder named as the archive is.
tarball() {
  local name=${2%.tar.gz}
  local stage=$work_dir/stage/$name
  stage "$stage" "$(program "$1")" "$source_dir/docs/kestrola.1" "${documents[@]/#/$source_dir/}"
  # ustar: the plainest format, which every tar reads; names, owners and times are all fixed.
  tar --create --format=ustar --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
    --owner=0 --group=0 --numeric-owner -C "$(dirname -- "$stage")" "$name" |
    gzip -9n >"$out_dir/$name.tar.gz"
  say "wrote $out_dir/$name.tar.gz"
}

# zip_archive NAME FILE: the archive FILE (.zip), for Windows.
zip_archive() {
  local name=${2%.zip}
  local stage=$work_dir/stage/$name text=$work_dir/stage/$1-text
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
  stage "$stage" "$(program "$1")" "$text"/*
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

# python_wheel NAME PLATFORM...: the Python wheel of the target built in $work_dir/NAME, tagged for
# the PLATFORMs. scikit-build-core makes it from that same build folder: it configures it again,
# finds nothing to compile, and installs the stripped program among the wheel's scripts and the
# manual page among its data (packaging/packaging.cmake), so the wheel holds the archive's program.
# It tags a wheel for the machine it runs on (linux_x86_64, which the package index refuses, and
# which a cross build is not for); the wheel tool unpacks it and packs it again with the PLATFORMs'
# tags, writing a new RECORD.
python_wheel() {
  local name=$1 dir=$work_dir/$1
  shift
  local made=$work_dir/wheel/$name
  say "making the wheel of $name"
  rm -rf -- "$made"
  mkdir -p -- "$made"
  (
    # On macOS scikit-build-core hands the build the architectures and the oldest system it is told
    # of here: the build's own, so that it finds nothing to compile again.
    if [[ $host == macos ]]; then
      MACOSX_DEPLOYMENT_TARGET=$(cache_value "$dir" CMAKE_OSX_DEPLOYMENT_TARGET)
      ARCHFLAGS=$(cache_value "$dir" CMAKE_OSX_ARCHITECTURES | sed 's/^/-arch /; s/;/ -arch /g')
      export MACOSX_DEPLOYMENT_TARGET ARCHFLAGS
    fi
    cd -- "$source_dir"
    "$python" -c 'import sys
from scikit_build_core.build import build_wheel
build_wheel(sys.argv[1], {"build-dir": sys.argv[2]})' "$made" "$dir"
  )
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

# debian_package NAME: the Debian package of the target NAME, built with the flags Debian builds
# its own packages with, all hardening features on. Debian's own path mapping is left to build(),
# whose maps cover the work folder too and survive spaces.
debian_package() {
  local name=$1 dir=$work_dir/$1
  (
    export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath,-fixdebugpath"
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    build "$name" CFLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
      CXXFLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
  )
  rm -rf -- "$dir/package"
  # The tree as it will be installed is staged below the package folder, a path that never reaches
  # the package itself.
  cpack --config "$dir/CPackConfig.cmake" -G DEB -B "$dir/package"
  local debs=("$dir"/package/*.deb)
  cp -- "${debs[@]}" "$out_dir/"
  say "wrote $out_dir/$(basename -- "${debs[0]}")"
}

# The targets this system builds, and the names of their files, from the one list of them.
targets=$("$python" "$source_dir/packaging/release_targets.py" targets "$host" "$version")
mapfile -t release_files < <("$python" "$source_dir/packaging/release_targets.py" files "$host" \
  "$version")

rm -f -- "$out_dir"/kestrola-*.tar.gz "$out_dir"/kestrola-*.zip "$out_dir"/kestrola_*.deb \
  "$out_dir"/kestrola-*.whl "$out_dir/SHA256SUMS"
say "version $version, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -d "@$SOURCE_DATE_EPOCH" +%F))"

# (The list comes on descriptor 3: what the loop runs may read its standard input.)
while read -r -u 3 name kind file platforms; do
  case $kind in
    tar.gz | zip)
      linker_flags=()
      # Apple's linker records each object file's path, and the identity it stamps into the
      # program is a digest that covers those paths: they are written relative to the build.
      if [[ $host == macos ]]; then
        linker_flags=(-DCMAKE_EXE_LINKER_FLAGS="\"-Wl,-oso_prefix,$work_dir/$name/\"")
      fi
      build "$name" ${linker_flags[@]+"${linker_flags[@]}"}
      if [[ $kind == zip ]]; then zip_archive "$name" "$file"; else tarball "$name" "$file"; fi
      ;;
    deb) debian_package "$name" ;;
    sdist) python_sdist ;;
    *) echo "dist: $name: no way to build a target of the kind $kind" >&2; exit 1 ;;
  esac
  if [[ -n $platforms ]]; then
    # shellcheck disable=SC2086  # one platform tag a word
    python_wheel "$name" $platforms
  fi
done 3<<<"$targets"

# Exactly the files the list names, no more: whatever lies in the folder is published.
mapfile -t made < <(cd -- "$out_dir" && ls -1)
if [[ ${made[*]} != "${release_files[*]}" ]]; then
  echo "dist: the out folder holds ${made[*]}; the release targets name ${release_files[*]}" >&2
  exit 1
fi
(cd -- "$out_dir" && sha256sum -- "${release_files[@]}" >SHA256SUMS)
say "wrote $out_dir/SHA256SUMS"
cat -- "$out_dir/SHA256SUMS"
