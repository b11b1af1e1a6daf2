#!/usr/bin/env bash
# Builds small Sphinx projects and copies the objects.inv files they produce
# into tests/data/sphinx/, so the end-to-end tests run on inventories written
# by Sphinx itself rather than by our own fixture generator.
#
# demo-v1.inv, demo-v2.inv and demo-v3.inv are three releases of one project
# (objects added, removed and renamed, version bumped), meant to be committed
# one after another when a test needs an inventory with a history.
# tiny.inv is a second, unrelated project with an empty version string.
#
# Usage: tools/make_sphinx_inventories.sh
# Installs Debian's python3-sphinx first when it is missing (needs root).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest="$repo/tests/data/sphinx"
# Debian's Sphinx lives under the system interpreter; a python3 earlier on
# PATH (pyenv, a venv) would not see it.
py=/usr/bin/python3

if ! "$py" -c 'import sphinx' 2>/dev/null; then
  echo "installing python3-sphinx" >&2
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    python3-sphinx
fi
sphinx_version=$("$py" -c 'import sphinx; print(sphinx.__version__)')
zlib_version=$("$py" -c 'import zlib; print(zlib.ZLIB_RUNTIME_VERSION)')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# write_demo DIR RELEASE: the sources of the demo project at one release.
write_demo() {
  local dir=$1 rel=$2
  mkdir -p "$dir"
  local version
  case $rel in
    v1) version=1.0 ;;
    v2) version=1.1 ;;
    v3) version=2.0 ;;
  esac
  cat >"$dir/conf.py" <<EOF
project = "Demo Toolkit"
version = "$version"
release = "$version.0"
html_theme = "basic"
EOF

  local pages="api capi glossary unicode"
  [[ $rel != v1 ]] && pages="$pages changelog"
  {
    printf 'Demo Toolkit\n============\n\n.. toctree::\n\n'
    for p in $pages; do printf '   %s\n' "$p"; done
    printf '\n.. _getting-started:\n\nGetting started\n---------------\n\n'
    # shellcheck disable=SC2016  # reStructuredText's back quotes, not a command substitution
    printf 'Read :ref:`api-overview` first.\n'
  } >"$dir/index.rst"

  # The Python API: parse is renamed to parse_text in v3, legacy_helper goes
  # away in v2, Reader.close and dump arrive in v2.
  local parse=parse
  [[ $rel == v3 ]] && parse=parse_text
  {
    cat <<EOF
.. _api-overview:

Python API
==========

.. py:module:: demo

.. py:data:: DEFAULT_SIZE

   The default buffer size.

.. py:function:: $parse(text)

   Parse a text and return a :py:class:\`Reader\`.

EOF
    if [[ $rel == v1 ]]; then
      printf '.. py:function:: legacy_helper()\n\n   Kept for old callers.\n\n'
    else
      printf '.. py:function:: dump(obj)\n\n   Write an object back out.\n\n'
    fi
    cat <<'EOF'
.. py:class:: Reader(path)

   Reads one file.

   .. py:method:: read(size=-1)

      Read up to *size* bytes.

   .. py:attribute:: closed

      Whether the reader is closed.

EOF
    if [[ $rel != v1 ]]; then
      printf '   .. py:method:: close()\n\n      Close the reader.\n\n'
    fi
    cat <<'EOF'
.. py:exception:: ParseError

   Raised on malformed input.

.. py:function:: a_function_with_a_deliberately_long_name_that_keeps_going_so_that_its_inventory_line_grows_well_past_the_width_of_any_terminal_window(first_argument, second_argument)

   Exists for its name.
EOF
  } >"$dir/api.rst"

  local macro=DEMO_MAX_DEPTH
  [[ $rel == v3 ]] && macro=DEMO_DEPTH_LIMIT
  {
    cat <<EOF
C API
=====

.. c:function:: int demo_open(const char *path, int flags)

   Open a file.

.. c:macro:: $macro

   The deepest nesting accepted.
EOF
    if [[ $rel != v3 ]]; then
      printf '\n.. c:struct:: demo_reader\n\n   Opaque reader state.\n'
    fi
  } >"$dir/capi.rst"

  {
    printf 'Glossary\n========\n\n.. glossary::\n\n'
    printf '   inventory\n      A file listing documented objects.\n\n'
    [[ $rel != v1 ]] && printf '   piece\n      A block of decoded text.\n\n'
    printf '   textconv\n      A filter that turns a file into text for diffs.\n'
  } >"$dir/glossary.rst"

  local japanese_term="日本語"
  [[ $rel == v3 ]] && japanese_term="日本語の用語"
  cat >"$dir/unicode.rst" <<EOF
.. _überblick:

Überblick — Unicode
===================

.. glossary::

   naïve café
      A term with non-ASCII letters.

   $japanese_term
      A term in Japanese.

.. py:function:: demo.grüße(name)

   Greets *name*.
EOF

  if [[ $rel != v1 ]]; then
    cat >"$dir/changelog.rst" <<EOF
.. _changes:

Changes
=======

Release $version.
EOF
  fi
}

# write_tiny DIR: a second project, with an empty version and std objects of
# other kinds (options, environment variables).
write_tiny() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/conf.py" <<'EOF'
project = "Ein kleines Projekt"
version = ""
release = ""
html_theme = "basic"
EOF
  cat >"$dir/index.rst" <<'EOF'
Tiny
====

.. program:: tiny

.. option:: --verbose

   Say more.

.. envvar:: TINY_HOME

   Where tiny keeps its files.

.. py:function:: tiny.run(argv)

   Run the program.
EOF
}

# build NAME WRITER [ARGS...]: builds the project twice from scratch and
# insists on identical inventories before copying one into place.
build() {
  local name=$1
  shift
  local run
  for run in a b; do
    local src="$work/$name-$run/src" out="$work/$name-$run/out"
    "$@" "$src"
    SOURCE_DATE_EPOCH=0 "$py" -m sphinx -b html -q -W -E -a \
      -d "$work/$name-$run/doctrees" "$src" "$out"
  done
  if ! cmp -s "$work/$name-a/out/objects.inv" "$work/$name-b/out/objects.inv"; then
    echo "objects.inv of $name differs between two identical builds" >&2
    exit 1
  fi
  cp "$work/$name-a/out/objects.inv" "$dest/$name.inv"
}

mkdir -p "$dest"
write_demo_v1() { write_demo "$1" v1; }
write_demo_v2() { write_demo "$1" v2; }
write_demo_v3() { write_demo "$1" v3; }
build demo-v1 write_demo_v1
build demo-v2 write_demo_v2
build demo-v3 write_demo_v3
build tiny write_tiny

cat >"$dest/README.md" <<EOF
# Inventories written by Sphinx

Generated by \`tools/make_sphinx_inventories.sh\` with Sphinx $sphinx_version
(Debian's python3-sphinx) and zlib $zlib_version. Do not edit by hand.

- \`demo-v1.inv\`, \`demo-v2.inv\`, \`demo-v3.inv\`: three releases of one small
  project (Python, C and standard-domain objects, glossary terms, labels,
  non-ASCII names and one long name). v2 adds objects and a page, removes one
  function and bumps the version; v3 renames objects and removes one.
- \`tiny.inv\`: another project, whose empty version gives the header line
  "# Version: " with a trailing space.

To regenerate, run \`tools/make_sphinx_inventories.sh\` from anywhere (as root
when python3-sphinx still has to be installed). The script builds every project
twice and fails if the two inventories differ. A different Sphinx or zlib
release may compress differently; the tests decode the files independently,
so regenerated files need no other change.
EOF

ls -l "$dest"
