#!/usr/bin/env bash
# Runs the Windows build's programs on Linux under Wine, in a Wine prefix of their own: the one way
# every test starts Wine, whether ctest runs the Windows build's tests (cmake/wine.cmake makes this
# script its emulator and test fixture) or the release tests run the Windows program
# (tests/dist/, handed this script as KESTROLA_WINE_LAUNCHER).
#
# usage: wine.sh found                        exits 0, printing Wine's path, when Wine is installed
#        wine.sh start PREFIX                 makes PREFIX if it is new, and starts its server and
#                                             Wine's own services
#        wine.sh run PREFIX PROGRAM [ARG...]  runs PROGRAM in PREFIX, with its standard streams and
#                                             exit status
#        wine.sh stop PREFIX                  stops PREFIX's server and everything running there
#
# Every program runs with
# - WINEDEBUG=-all, which keeps Wine's own diagnostics out of the standard error the tests compare;
# - LC_ALL=C.UTF-8: Wine turns the arguments' bytes into UTF-16 by the locale's character set, and
#   in the C locale a name such as 文档.inv would arrive garbled;
# - WINEDLLOVERRIDES without the .NET and browser engines that Wine would offer to install, and
#   without the menu builder, which would write the prefix's programs into the user's menus;
# - no address randomisation (setarch --addr-no-randomize). Debian's Wine has no preloader to hold
#   the low addresses it needs before anything else is mapped: with randomisation the kernel now
#   and then puts the loader's heap over the fixed page of shared user data (0x7ffe0000), and Wine
#   ends with status 1 before the program runs, its message hidden by WINEDEBUG=-all. Without it
#   the heap stays beside the loader.
set -euo pipefail

usage() {
  echo "usage: $0 found | start PREFIX | run PREFIX PROGRAM [ARG...] | stop PREFIX" >&2
  exit 2
}

# Debian installs Wine's 64-bit loader and its server outside the PATH.
wine=
for candidate in /usr/lib/wine/wine64 /usr/lib64/wine/wine64 "$(command -v wine64 || true)" \
  "$(command -v wine || true)"; do
  if [[ -n $candidate && -x $candidate ]]; then
    wine=$candidate
    break
  fi
done
wineserver=
for candidate in "${wine%/*}/wineserver64" "${wine%/*}/wineserver" \
  "$(command -v wineserver || true)"; do
  if [[ -n $wine && -n $candidate && -x $candidate ]]; then
    wineserver=$candidate
    break
  fi
done

(($#)) || usage
command=$1
shift
if [[ $command == found ]]; then
  [[ -n $wineserver ]] || exit 1
  echo "$wine"
  exit 0
fi
(($#)) || usage
if [[ -z $wineserver ]]; then
  echo "wine.sh: Wine is not installed (Debian: wine64)" >&2
  exit 127
fi
export WINEPREFIX=$1
shift
export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
launch=("$wine")
if command -v setarch >/dev/null; then
  launch=(setarch "$(uname -m)" --addr-no-randomize "$wine")
fi

case $command in
  run)
    (($#)) || usage
    exec "${launch[@]}" "$@"
    ;;
  start)
    # A cold server costs about 3 seconds per program started, a running one a tenth of that: the
    # server started here stays for a minute after its last program, and with it Wine's services
    # (services.exe, plugplay.exe, rpcss.exe ...), started here once, with their output going to a
    # log. Left to the programs, the server would leave with the last of them and stop the
    # services in whatever state they were; the next program would start them all again, and they
    # would inherit its standard streams: a crash report of one of them would read as the
    # program's own, and ctest would wait for them to go before the test ended. The first start
    # in a new prefix takes a while: Wine sets up its registry and system folders.
    mkdir -p -- "$WINEPREFIX"
    log=$WINEPREFIX/wine-start.log
    : >"$log"
    step() {
      if ! "$@" </dev/null >>"$log" 2>&1; then
        echo "wine.sh: $* failed in $WINEPREFIX:" >&2
        cat -- "$log" >&2
        exit 1
      fi
    }
    # A server left from an earlier run (it lingers for a minute) would refuse a second one: the
    # prefix is the caller's own, so whatever runs in it is ours to stop.
    "$wineserver" --kill </dev/null >>"$log" 2>&1 || true
    step "$wineserver" --wait
    step "$wineserver" --persistent=60
    step "${launch[@]}" wineboot --init
    ;;
  stop)
    exec "$wineserver" --kill
    ;;
  *)
    usage
    ;;
esac
