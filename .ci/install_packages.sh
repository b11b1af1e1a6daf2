#!/usr/bin/env bash
# The Debian packages that kestrola's build, tests, checks and release files need, in groups, and
# the one place they are written: .ci/run, the hosted workflows and the README install them through
# this script. Installs (as root) the packages of the groups named that are not installed yet, or,
# with --print, only prints their names, one a line.
#
# usage: .ci/install_packages.sh [--print] GROUP...
#   build     what `cmake --workflow --preset demo` needs
#   test      what `cmake --workflow --preset test` needs besides build: GoogleTest and the tools
#             the tests use (a test whose tool is missing is reported by ctest as skipped)
#   tools     what the tests run the program under, to show that the confinement leaves it
#             working: a leak checker, tracers, profilers, preloaded allocators and the faketime
#             wrapper
#   clang     clang with libc++ and the sanitizer run-time libraries: the libcxx and fuzz
#             workflows, clang-tidy's build and the compile check for macOS
#   cross     the Windows build (MinGW-w64, run under Wine) and the Linux arm64 build (run under
#             qemu-user), with GoogleTest's sources to build for each; adds arm64 to dpkg's
#             architectures for zlib1g-dev:arm64
#   release   what `cmake --workflow --preset dist` needs besides build and cross: the archivers,
#             lintian and the Python packaging tools (python3-scikit-build-core from the release's
#             backports, through .ci/debian_backports.sh)
#   style     the checkers of .ci/run: clang-format, clang-tidy, black, flake8, shellcheck
#   node      npm, for the Unicode data and the macOS headers (only when no npm is on the PATH: a
#             Node.js installed otherwise brings its own)
#   bench     what the benchmarks (bench/, docs/performance.md) measure with
#   sphinx    what tools/make_sphinx_inventories.sh makes the Sphinx inventories with
#   all       every group above
#
# Environment: APT_OPTIONS, extra words for apt-get install (e.g. --no-install-recommends).
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ zlib1g-dev python3 git"
  [test]="libgtest-dev libgmock-dev strace util-linux groff-base man-db dpkg-dev file zsh
          python3-readme-renderer"
  [tools]="valgrind faketime libfaketime nocache libjemalloc2 libtcmalloc-minimal4
           libgoogle-perftools4 libc-devtools heaptrack uftrace liblttng-ust1 libmimalloc2.0"
  [clang]="clang libclang-rt-14-dev libc++-dev libc++abi-dev"
  [cross]="mingw-w64 libz-mingw-w64-dev wine64 qemu-user g++-aarch64-linux-gnu zlib1g-dev:arm64
           googletest"
  [release]="ca-certificates groff-base man-db dpkg-dev file zip lintian python3-wheel python3-venv
             python3-pip twine pipx"
  [style]="clang-format clang-tidy black flake8 shellcheck"
  [node]="npm"
  [bench]="hyperfine qpdf python3-sphinx valgrind strace time"
  [sphinx]="python3-sphinx"
)
# Installed from the release's backports suite, after the rest.
declare -A backports=([release]="python3-scikit-build-core")
order=(build test tools clang cross release style node bench sphinx)

print_only=false
if [[ ${1-} == --print ]]; then
  print_only=true
  shift
fi
if (($# == 0)); then
  sed -n '/^# usage:/,/^# Environment:/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
chosen=()
for group in "$@"; do
  if [[ $group == all ]]; then
    chosen+=("${order[@]}")
  elif [[ -v groups[$group] ]]; then
    chosen+=("$group")
  else
    echo "install_packages: no group $group (groups: ${order[*]} all)" >&2
    exit 2
  fi
done

packages=()
from_backports=()
for group in "${chosen[@]}"; do
  if [[ $group == node ]] && command -v npm >/dev/null; then
    continue
  fi
  read -r -d "" -a words <<<"${groups[$group]}" || true
  packages+=("${words[@]}")
  if [[ -v backports[$group] ]]; then
    read -r -d "" -a words <<<"${backports[$group]}" || true
    from_backports+=("${words[@]}")
  fi
done
if $print_only; then
  printf '%s\n' "${packages[@]}" "${from_backports[@]}" | awk 'NF && !seen[$0]++'
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"
}
missing=()
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_backports=()
for package in "${from_backports[@]}"; do
  installed "$package" || missing_backports+=("$package")
done

export DEBIAN_FRONTEND=noninteractive
read -r -a apt_options <<<"${APT_OPTIONS-}"
if ((${#missing[@]})); then
  if [[ " ${missing[*]} " == *:arm64\ * ]] &&
    ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
  fi
  echo "install_packages: installing ${missing[*]}" >&2
  apt-get update -qq
  apt-get install -y -qq "${apt_options[@]}" "${missing[@]}" >/dev/null
fi
if ((${#missing_backports[@]})); then
  suite=$(bash "$(dirname "$0")/debian_backports.sh")
  echo "install_packages: installing ${missing_backports[*]} from $suite" >&2
  apt-get install -y -qq "${apt_options[@]}" -t "$suite" "${missing_backports[@]}" >/dev/null
fi
