#!/usr/bin/env bash
# Adds the backports suite of this Debian release to apt's sources, from the same mirror and with
# the same key as the release's own main suite, and refreshes the package lists. Does nothing when
# a backports suite is already listed. Backports have a low priority: apt takes a package from them
# only when asked to by name (`apt-get install -t bookworm-backports PACKAGE`) or when no other
# version exists, so the rest of the system keeps its own release's packages.
#
# usage: .ci/debian_backports.sh     (as root; prints the suite's name, e.g. bookworm-backports, alone
#                                     on standard output)
set -euo pipefail

# shellcheck source=/dev/null  # the system's own file, not this repository's
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")
suite=$codename-backports
target=/etc/apt/sources.list.d/$suite.sources
sources=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
# The files of each format that exist (a pattern that matches none gives none), one name a line.
mapfile -t deb822_files < <(compgen -G '/etc/apt/sources.list.d/*.sources' || true)
mapfile -t one_line_files < <(compgen -G '/etc/apt/sources.list.d/*.list' || true)

if grep -qsE "^[^#]*[[:space:]]$suite([[:space:]]|$)" "${sources[@]}"; then
  echo "$suite"
  exit 0
fi

# deb822 files: the first stanza whose Suites name the release itself gives URIs and Signed-By.
stanza=$(awk -v release="$codename" -v suite="$suite" '
  BEGIN { RS = ""; FS = "\n" }
  {
    uris = ""; signed = ""; found = 0
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^URIs:/) uris = $i
      if ($i ~ /^Signed-By:/) signed = $i
      if ($i ~ /^Suites:/) {
        n = split(substr($i, 8), names, /[[:space:]]+/)
        for (j = 1; j <= n; j++) if (names[j] == release) found = 1
      }
    }
    if (found && uris != "") {
      print "Types: deb"; print uris; print "Suites: " suite; print "Components: main"
      if (signed != "") print signed
      exit
    }
  }' /dev/null "${deb822_files[@]}")

# One-line files: the first `deb [options] URI RELEASE ...` line.
if [[ -z $stanza ]]; then
  line=$(grep -hsE "^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+$codename([[:space:]]|$)" \
    /etc/apt/sources.list "${one_line_files[@]}" | head -n 1)
  if [[ -n $line ]]; then
    target=/etc/apt/sources.list.d/$suite.list
    stanza=$(awk -v release="$codename" -v suite="$suite" \
      '{ for (i = 1; i <= NF; i++) if ($i == release) { $i = suite; NF = i; break }
         print $0 " main" }' <<<"$line")
  fi
fi

if [[ -z $stanza ]]; then
  echo "debian_backports: no apt source names the suite $codename" >&2
  exit 1
fi
printf '%s\n' "$stanza" >"$target"
echo "debian_backports: wrote $target" >&2
apt-get update -qq >&2
echo "$suite"
