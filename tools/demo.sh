#!/usr/bin/env bash
# Shows what kestrola is for. Makes a git repository in WORK_DIR, sets kestrola up as the textconv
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
echo '*.inv diff=objects-inv' >"$repo/.gitattributes"
# textconv is a shell command line: quote the path in case it holds spaces.
git_in_repo config diff.objects-inv.textconv "$(printf '%q' "$binary")"
git_in_repo config diff.objects-inv.cachetextconv true

cp -- "$old" "$repo/objects.inv"
git_in_repo add .gitattributes objects.inv
git_in_repo commit --quiet -m "Documentation inventory, first version"
cp -- "$new" "$repo/objects.inv"
git_in_repo commit --quiet -a -m "Documentation inventory, second version"

cat <<INTRO
In the repository $repo:
  .gitattributes:  *.inv diff=objects-inv
  git config diff.objects-inv.textconv $binary
  git config diff.objects-inv.cachetextconv true

\$ git diff HEAD~1 HEAD
INTRO
git_in_repo --no-pager diff HEAD~1 HEAD
