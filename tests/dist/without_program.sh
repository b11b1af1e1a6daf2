#!/bin/sh
# usage: unshare --mount tests/dist/without_program.sh NAME COMMAND [ARGUMENT...]
#
# Runs COMMAND as on a system where /usr/bin (and /bin, its link on Debian) has no program NAME,
# in the mount namespace that unshare(1) made for it: /usr/bin becomes a new folder that holds every
# other program of the old one. A PATH without the folder would not do: CMake looks for a program in
# the system's own folders too. CMake's own programs are mounted in place rather than linked, as
# they find their modules beside the path they were started by.
set -eu
name=$1
shift
old=$(mktemp -d)
mount --bind /usr/bin "$old"
mount -t tmpfs tmpfs /usr/bin
for program in "$old"/*; do
  case ${program##*/} in
    "$name") ;;
    cmake | cpack | ctest)
      : >"/usr/bin/${program##*/}"
      "$old/mount" --bind "$program" "/usr/bin/${program##*/}"
      ;;
    *) "$old/ln" -s "$program" /usr/bin/ ;;
  esac
done
exec "$@"
