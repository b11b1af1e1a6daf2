#!/usr/bin/env bash
# Shows what kestrola is for. Converts NEW.inv to text, then makes a git repository in WORK_DIR, sets kestrola up as the textconv
# program of the diff driver for *.inv files, commits OLD.inv and then NEW.inv as objects.inv, and
# prints the `git diff` between the two commits. Everything it writes stays inside WORK_DIR, which
# is emptied first; the repository is left there to look around in.
set -euo pipefail

if [[ $# -ne 4 ]]; then
  echo "usage: $0 KESTROLA OLD.inv NEW.inv WORK_DIR" >&2
  exit 2
fi
# git runs the textconv program from inside the repository, so the path must not be relative.
binary=$(realpath -- "$1")
if [[ $(basename -- "$binary") != kestrola ]]; then
  echo "$0: the program must be called kestrola, not $(basename -- "$binary")" >&2
  exit 2
fi
old=$2
new=$3
repo=$4/repo

# Only this repository's own settings count: the user's and the system's git configuration could
# sign commits, pick a pager or rename the default branch, and a missing user.name must not matter.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY
git_in_repo() {
  git -C "$repo" -c user.name="kestrola demo" -c user.email=demo@example.invalid "$@"
}

rm -rf -- "$repo"
mkdir -p -- "$repo"
git_in_repo init --quiet --initial-branch=main
# The README's recipe as it stands, run in the repository by a shell that finds this kestrola first.
# The demo's commits have an identity, so the cache may be kept.
(
  cd -- "$repo"
  PATH=$(dirname -- "$binary"):$PATH
  if program=$(command -v kestrola); then
    if [ -n "$(printf %s "$program" | tr -d '[:alnum:]/._+-')" ]; then
      program=$(git rev-parse --sq-quote "$program")
    fi
    git config diff.objects-inv.textconv "${program# }" &&
      echo '*.inv diff=objects-inv' >> .gitattributes
  else
    echo 'kestrola is not on PATH: nothing stored; add its folder to PATH, run this again' >&2
    false
  fi
  git config diff.objects-inv.cachetextconv true
)
textconv=$(git_in_repo config diff.objects-inv.textconv)

cp -- "$old" "$repo/objects.inv"
git_in_repo add .gitattributes objects.inv
git_in_repo commit --quiet -m "Documentation inventory, first version"
cp -- "$new" "$repo/objects.inv"
git_in_repo commit --quiet -a -m "Documentation inventory, second version"

echo "\$ kestrola objects.inv"
(cd -- "$repo" && "$binary" objects.inv)
echo
cat <<INTRO
In the repository $repo:
  .gitattributes:  *.inv diff=objects-inv
  git config diff.objects-inv.textconv $textconv
  git config diff.objects-inv.cachetextconv true

\$ git diff HEAD~1 HEAD
INTRO
git_in_repo --no-pager diff HEAD~1 HEAD
