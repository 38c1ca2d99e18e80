#!/usr/bin/env bash
# Holds the two readers of targets.txt, cmake/targets.cmake for the builds
# and shell/tables.sh for the scripts, to the same answers: each
# column of each row, as it holds on this Debian release.
#
# Usage: tables_agree.sh CMAKE
set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$(dirname "$0")/../shell/tables.sh"

[[ $# -eq 1 ]] || fail "usage: tables_agree.sh CMAKE"
new_work
"$1" -P "$(dirname "$0")/dump_targets.cmake" 2>"$work/cmake"
read_targets
for target in "${target_order[@]}"; do
  for column in "${target_columns[@]}"; do
    declare -n values=target_$column
    printf '%s %s %s\n' "$target" "$column" "${values[$target]}"
    unset -n values
  done
done >"$work/shell"
diff -u --label cmake/targets.cmake --label shell/tables.sh "$work/cmake" "$work/shell" >&2 ||
  fail "the two readers of targets.txt differ on this release ($(this_release)): see above"
printf 'passed: both readers give the same %d rows on this release (%s)\n' "${#target_order[@]}" "$(this_release)"
