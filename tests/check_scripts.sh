#!/usr/bin/env bash
# Checks the scripts of the tree: a file that starts with #! is executable
# (755, as git keeps it) and no other file is; a script's usage names it, by
# its path from the top of the tree, or by its file name alone where another
# script or CTest runs it; and its --help prints that usage and exits 0,
# with nothing else, from a copy of the tree without git, under env -i with
# PATH=/usr/bin:/bin, and, run as root, as another user.
#
# Usage: tests/check_scripts.sh [FILE...]
#   FILE  a file of the tree, from its top; by default every file of the
#         tree but those of tests/fixtures/scripts/, which break each rule
# Prints each fault as FILE: WHAT, and exits 1 if there is one.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
# The files of the tree, from its top: those that git tracks, with their
# modes as git keeps them, or, without git, every file outside the builds.
declare -A mode=()
if [[ -e .git ]] && command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
  while read -r bits _ _ file; do mode[$file]=${bits: -3}; done < <(git ls-files --stage)
else
  while IFS= read -r file; do
    mode[$file]=644
    [[ ! -x $file ]] || mode[$file]=755
  done < <(find . -path ./build -prune -o -path ./.git -prune -o -type f -printf '%P\n')
fi
files=("$@")
if [[ $# -eq 0 ]]; then
  mapfile -t files < <(printf '%s\n' "${!mode[@]}" | grep -v '^tests/fixtures/scripts/' | LC_ALL=C sort)
fi

new_work
# The copy that --help runs from: the tree's files without git, which the
# other user can read.
mkdir "$work/tree"
printf '%s\0' "${!mode[@]}" | xargs -0 cp --parents -t "$work/tree" --
chmod -R a+rX "$work"
as_other=()
if [[ $EUID -eq 0 ]]; then
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_other[@]}" test -r "$work/tree/shell/lib.sh"; then
    printf 'note: another user cannot reach %s, so --help runs as this one\n' "$work" >&2
    as_other=()
  fi
fi

faults=0
fault() {
  printf '%s: %s\n' "$1" "$2"
  faults=1
}
for file in "${files[@]}"; do
  [[ -v mode[$file] ]] || fail "$file is not a file of the tree"
  [[ -s $file && $(head -c 2 "$file") == '#!' ]] || {
    [[ ${mode[$file]} != 755 ]] || fault "$file" "it is executable, and does not start with #!"
    continue
  }
  if [[ ${mode[$file]} != 755 ]]; then
    fault "$file" "it starts with #!, and is not executable (chmod 755)"
    continue
  fi
  usage=$(awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$file")
  line=$(grep -m 1 '^Usage: ' <<<"$usage" || true)
  if [[ -z $line ]]; then
    fault "$file" "its head has no line 'Usage: '"
  elif ! grep -Eq "(^| )([^ ]*/)?${file##*/}([ ,]|$)" <<<"$line" ||
    grep -Eo '[^ ,]*/[^ /,]+\.sh' <<<"$line" | grep -vqxF "$file"; then
    fault "$file" "its usage names another file: $line"
  fi
  status=0
  said=$(cd "$work/tree" && "${as_other[@]}" env -i PATH=/usr/bin:/bin "./$file" --help 2>&1 </dev/null) || status=$?
  if [[ $status -ne 0 || $said != "$usage" ]]; then
    fault "$file" "--help exits $status, and prints: $(head -n 3 <<<"$said" | paste -sd ' ')"
  fi
done
exit "$faults"
