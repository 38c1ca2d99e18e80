#!/usr/bin/env bash
# Shows that the tests catch real faults: each mutant of main.cpp in
# tests/mutants.txt, made in a scratch copy of the tree, must make
# the README's test command, cmake --workflow --preset default, fail. The
# unchanged copy must pass it first. Reports in TAP, one case a mutant,
# naming the tests that failed it; a mutant that the command passes fails,
# and so does one that no longer builds, since it shows nothing of the
# tests. The copy's build tree is kept from one mutant to the next, as a
# developer's is.
#
# Usage: bash tests/mutants.sh [MUTANT...]
#   MUTANT  a mutant of tests/mutants.txt; without one, all

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source shell/lib.sh
tap_start
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
mutants=("$@")
if [[ $# -eq 0 ]]; then
  for mutant in "${mutant_order[@]}"; do
    [[ $mutant == *.* ]] || mutants+=("$mutant")
  done
fi
for mutant in "${mutants[@]}"; do
  [[ $mutant != *.* && -v mutant_find[$mutant] ]] || fail "'$mutant' is no mutant of tests/mutants.txt"
done
new_work

# decode FIELD: a field of the table, as text.
decode() {
  local text=$1
  [[ $text != - ]] || text=""
  text=${text//%20/ } text=${text//%3B/;}
  printf '%s' "${text//%25/%}"
}

# mutate MUTANT: writes main.cpp with MUTANT's edits into the copy.
mutate() {
  local text edit find replace rest
  text=$(<main.cpp)
  for edit in "$1" "$1".{2..9}; do
    [[ -v mutant_find[$edit] ]] || break
    find=$(decode "${mutant_find[$edit]}") replace=$(decode "${mutant_replace[$edit]}")
    rest=${text#*"$find"}
    [[ $rest != "$text" && $rest != *"$find"* ]] ||
      fail "$edit: main.cpp does not hold '$find' exactly once: tests/mutants.txt is out of date"
    text=${text%%"$find"*}$replace$rest
  done
  printf '%s\n' "$text" >"$work/tree/main.cpp"
}

# run: the README's test command in the copy, its output in $work/log.
run() { (cd "$work/tree" && nice cmake --workflow --preset default) >"$work/log" 2>&1; }

mkdir "$work/tree"
tar -c --exclude=./build --exclude=./.git . | tar -x -C "$work/tree"
if ! run; then
  diag "$(tail -n 30 "$work/log")"
  fail "the README's test command fails in the unchanged copy"
fi
for mutant in "${mutants[@]}"; do
  mutate "$mutant"
  if run; then
    case_failed "$mutant: the README's test command passes"
    diag "$(diff main.cpp "$work/tree/main.cpp" || true)"
  elif failed=$(sed -n '/^The following tests FAILED:$/,$ s/^[[:space:]]*[0-9]* - \([^ ]*\) (.*)$/\1/p' "$work/log" | tr '\n' ' ') && [[ -n $failed ]]; then
    case_passed "$mutant: the README's test command fails, at ${failed% }"
  else
    case_failed "$mutant: no test failed, since the command stopped before them"
    diag "$(tail -n 20 "$work/log")"
  fi
done
cp main.cpp "$work/tree/main.cpp"
tap_end
