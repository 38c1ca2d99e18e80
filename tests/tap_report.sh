#!/usr/bin/env bash
# Holds the whole-machine checks' shared report (shell/lib.sh) to the TAP
# that a reader takes the verdict from: each case of a relayed report
# becomes the relaying report's own, and a relayed report that stops, misses
# its plan or exits otherwise than its cases say is a failed case; fail in a
# report ends it with "Bail out!". Each case compares the exact output and
# the exit status.
#
# Usage: bash tests/tap_report.sh
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
lib=$(dirname "$0")/../shell/lib.sh

# relayed REPORT STATUS: the report of a check that relays one which prints
# REPORT (printf's %b) and exits STATUS, and its own exit status.
relayed() {
  # shellcheck disable=SC2016 # for the inner shell
  bash -c 'source "$1"; tap_start; tap_relay X bash -c "printf %b \"\$1\"; exit \$2" _ "$2" "$3"; tap_end' \
    _ "$lib" "$1" "$2" || printf 'exit %d\n' "$?"
}

failures=0
# check NAME ACTUAL WANTED: compares, and says how they differ.
check() {
  if [[ $2 != "$3" ]]; then
    printf 'FAIL: %s:\n%s\n' "$1" "$(diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true)" >&2
    failures=$((failures + 1))
  fi
}

head=$'TAP version 13\n'
check "a passing report, with a skip, a # in a name and a diagnostic" \
  "$(relayed 'TAP version 13\nok 1 - a\nok 2 - b \\# c # SKIP why\n# note\n1..2\n' 0)" \
  "${head}ok 1 - X: a"$'\n'"ok 2 - X: b \\# c # SKIP why"$'\n# note\n1..2'
check "a failed case" \
  "$(relayed 'TAP version 13\nnot ok 1 - a\n1..1\n' 1)" \
  "${head}not ok 1 - X: a"$'\n1..1\nexit 1'
check "a report that stops" \
  "$(relayed 'ok 1 - a\nBail out! gone\n' 1)" \
  "${head}ok 1 - X: a"$'\n'"not ok 2 - X stopped: gone"$'\n1..2\nexit 1'
check "a report without its plan" \
  "$(relayed 'ok 1 - a\n' 0)" \
  "${head}ok 1 - X: a"$'\n'"not ok 2 - X ran its plan"$'\n'"# it ran 1 cases, and its plan was missing (exit status 0)"$'\n1..2\nexit 1'
check "a report that fails with no failed case" \
  "$(relayed 'ok 1 - a\n1..1\n' 3)" \
  "${head}ok 1 - X: a"$'\n'"not ok 2 - X exits as its cases say"$'\n'"# it exited 3 after 0 failed cases"$'\n1..2\nexit 1'
check "a line that is not TAP becomes a diagnostic" \
  "$(relayed 'ok 1 - a\nnoise\n1..1\n' 0)" \
  "${head}ok 1 - X: a"$'\n# noise\n1..1'
# shellcheck disable=SC2016 # for the inner shell
check "fail in a report" \
  "$(bash -c 'source "$1"; tap_start; case_passed a; fail "no disk"' _ "$lib" 2>/dev/null || printf 'exit %d\n' "$?")" \
  "${head}ok 1 - a"$'\nBail out! no disk\nexit 1'

[[ $failures -eq 0 ]] || fail "$failures of the report's cases failed"
