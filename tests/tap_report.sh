#!/usr/bin/env bash
# Holds the whole-machine checks' shared report (shell/lib.sh) to the TAP
# that a reader takes the verdict from: each case of a relayed report
# becomes the relaying report's own, and a relayed report that stops, misses
# its plan, runs no case without saying why or exits otherwise than its
# cases say is a failed case; a report ends on its plan or on "Bail out!",
# whatever stops its check: fail, in a command substitution too, an exit, a
# signal, or no case at all. Each case compares the report's exact bytes and
# its check's exit status. Given the readers, it also compares what two
# readers that are not the project's read in each report: npm's tap-parser,
# in strict mode, and prove. Both take a report of no case for a pass, so the
# verdict of such a report is the project's own reader's alone.
#
# Usage: bash tests/tap_report.sh [NODE TAP_PARSER PROVE]
#   NODE        Node.js, which runs tests/tap_parsed.js
#   TAP_PARSER  the folder of npm's tap-parser module, as npm ci of
#               setup/npm/package.json installs it
#   PROVE       perl's prove

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
top=$(cd "$(dirname "$0")/.." && pwd)

# The checks whose reports are compared, each run in a shell of its own as
# "tap_report.sh --report NAME ARG...".
# relay REPORT STATUS: a check that relays one which prints REPORT (printf's
# %b) and exits STATUS, as "tap_report.sh --print REPORT STATUS" does.
report_relay() {
  tap_start
  tap_relay X bash "$0" --print "$1" "$2"
  tap_end
}
report_fail_first() {
  tap_start
  fail "no disk"
}
report_fail_substituted() {
  local said
  tap_start
  case_passed a
  said=$(fail "no disk")
  case_passed "$said"
  tap_end
}
report_exit() {
  tap_start
  case_passed a
  exit 3
}
report_signal() {
  tap_start
  case_passed a
  kill -TERM "$$"
  case_passed b
  tap_end
}
report_no_case() {
  tap_start
  tap_end
}
# A relayed check that leaves a daemon holding its standard output, whose
# id goes to FILE: the relay ends with the check all the same.
report_daemon() {
  tap_start
  tap_relay X bash "$0" --daemon "$1"
  tap_end
}
# A relayed check's bail-out goes to its relay, whether the check is a
# script or a function of the relaying one, and the relaying report goes on.
failing_check() {
  case_passed a
  fail "no room"
}
report_relayed_bail() {
  tap_start
  tap_relay X bash "$0" --report fail_substituted
  tap_relay Y failing_check
  case_passed b
  tap_end
}
case ${1-} in
  --print)
    printf '%b' "$2"
    exit "$3"
    ;;
  --daemon)
    printf 'ok 1 - a\n1..1\n'
    sleep infinity &
    echo "$!" >"$2"
    exit 0
    ;;
  --report)
    "report_$2" "${@:3}"
    exit
    ;;
esac

readers=no
if [[ $# -eq 3 ]]; then
  readers=yes node=$1 tap_parser=$2 prove=$3
  # Its engines field.
  [[ $("$node" --version) =~ ^v(2[0-9]|[3-9][0-9]) ]] ||
    skip "tap-parser 18.3.4 runs on Node.js 20 or newer, and node here is $("$node" --version)"
elif [[ $# -ne 0 ]]; then
  fail "usage: tap_report.sh [NODE TAP_PARSER PROVE]"
fi
new_work

failures=0
# check NAME ACTUAL WANTED: compares, and says how they differ.
check() {
  if [[ $2 != "$3" ]]; then
    printf 'FAIL: %s:\n%s\n' "$1" "$(diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") || true)" >&2
    failures=$((failures + 1))
  fi
}
# prove_reads: what prove reads in the report: its count, a skip of the
# whole report, a bail-out, the errors and failures, and the result.
prove_reads() {
  (cd "$work" && { "$prove" --exec cat report 2>&1 || true; }) | sed -n -e 's/^Files=1, \(Tests=[0-9]*\),.*/\1/p' \
    -e 's/^report \.\. \(skipped: .*\)/\1/p' -e '/^Bailout called/p' -e '/Parse errors/p' \
    -e '/Failed tests*:/p' -e '/^Result:/p' | sed 's/^ *//; s/  */ /g' | paste -sd ';' | sed 's/;/; /g'
}

# report_case NAME STATUS REPORT PARSED PROVED COMMAND...: the report that
# COMMAND writes is REPORT (printf's %b) and its status STATUS; where the
# readers are given, tap-parser reads in it PARSED (tap_parsed.js's line),
# and prove PROVED (prove_reads).
report_case() {
  local name=$1 wanted_status=$2 wanted_report status=0
  wanted_report=$(printf '%b' "$3")
  "${@:6}" >"$work/report" 2>/dev/null || status=$?
  check "$name: the report" "$(<"$work/report")" "$wanted_report"
  check "$name: the status" "$status" "$wanted_status"
  [[ $readers == yes ]] || return 0
  check "$name: what tap-parser reads" "$("$node" "$top/tests/tap_parsed.js" "$tap_parser" <"$work/report")" "$4"
  check "$name: what prove reads" "$(prove_reads)" "$5"
}
report() { bash "$0" --report "$@"; }

head='TAP version 13\n'
report_case "a passing report, with a skip, a # in a name and a diagnostic" 0 \
  "${head}ok 1 - X: a\nok 2 - X: b \\\\# c # SKIP why\n# note\n1..2" \
  "count 2, pass 2, fail 0, skip 1, plan 1..2, no bail-out" "Tests=2; Result: PASS" \
  report relay 'TAP version 13\nok 1 - a\nok 2 - b \\# c # SKIP why\n# note\n1..2\n' 0
report_case "a failed case" 1 \
  "${head}not ok 1 - X: a\n1..1" \
  "count 1, pass 0, fail 1, skip 0, plan 1..1, no bail-out" "Failed test: 1; Tests=1; Result: FAIL" \
  report relay 'TAP version 13\nnot ok 1 - a\n1..1\n' 1
report_case "a report that stops, read no further" 1 \
  "${head}ok 1 - X: a\nnot ok 2 - X stopped: gone\n1..2" \
  "count 2, pass 1, fail 1, skip 0, plan 1..2, no bail-out" "Failed test: 2; Tests=2; Result: FAIL" \
  report relay 'ok 1 - a\nBail out! gone\nok 2 - b\n1..2\n' 1
report_case "a report without its plan" 1 \
  "${head}ok 1 - X: a\nnot ok 2 - X ran its plan\n# it ran 1 cases, and its plan was missing (exit status 0)\n1..2" \
  "count 2, pass 1, fail 1, skip 0, plan 1..2, no bail-out" "Failed test: 2; Tests=2; Result: FAIL" \
  report relay 'ok 1 - a\n' 0
report_case "an empty report" 1 \
  "${head}not ok 1 - X ran its plan\n# it ran 0 cases, and its plan was missing (exit status 0)\n1..1" \
  "count 1, pass 0, fail 1, skip 0, plan 1..1, no bail-out" "Failed test: 1; Tests=1; Result: FAIL" \
  report relay '' 0
report_case "a report of its version line alone" 1 \
  "${head}not ok 1 - X ran its plan\n# it ran 0 cases, and its plan was missing (exit status 143)\n1..1" \
  "count 1, pass 0, fail 1, skip 0, plan 1..1, no bail-out" "Failed test: 1; Tests=1; Result: FAIL" \
  report relay 'TAP version 13\n' 143
report_case "a report of no case, which says why" 0 \
  "${head}ok 1 - X # SKIP no disk\n1..1" \
  "count 1, pass 1, fail 0, skip 1, plan 1..1, no bail-out" "Tests=1; Result: PASS" \
  report relay 'TAP version 13\n1..0 # SKIP no disk\n' 0
report_case "a report of no case, which does not say why" 1 \
  "${head}not ok 1 - X ran a case\n# its plan was 1..0, with no reason why it ran none\n1..1" \
  "count 1, pass 0, fail 1, skip 0, plan 1..1, no bail-out" "Failed test: 1; Tests=1; Result: FAIL" \
  report relay 'TAP version 13\n1..0\n' 0
report_case "a report that fails with no failed case" 1 \
  "${head}ok 1 - X: a\nnot ok 2 - X exits as its cases say\n# it exited 3 after 0 failed cases\n1..2" \
  "count 2, pass 1, fail 1, skip 0, plan 1..2, no bail-out" "Failed test: 2; Tests=2; Result: FAIL" \
  report relay 'ok 1 - a\n1..1\n' 3
report_case "a line that is not TAP becomes a diagnostic" 0 \
  "${head}ok 1 - X: a\n# noise\n1..1" \
  "count 1, pass 1, fail 0, skip 0, plan 1..1, no bail-out" "Tests=1; Result: PASS" \
  report relay 'ok 1 - a\nnoise\n1..1\n' 0

report_case "a check that leaves a daemon holding the report" 0 \
  "${head}ok 1 - X: a\n1..1" \
  "count 1, pass 1, fail 0, skip 0, plan 1..1, no bail-out" "Tests=1; Result: PASS" \
  report daemon "$work/daemon"
kill "$(<"$work/daemon")"

report_case "fail before any case" 1 \
  "${head}Bail out! no disk" \
  "count 0, pass 0, fail 0, skip 0, plan null..null, bail-out: no disk" \
  "Bailout called. Further testing stopped: no disk; Parse errors: No plan found in TAP output; Tests=0; Result: FAIL" \
  report fail_first
report_case "fail in a command substitution" 1 \
  "${head}ok 1 - a\nBail out! no disk" \
  "count 1, pass 1, fail 0, skip 0, plan null..null, bail-out: no disk" \
  "Bailout called. Further testing stopped: no disk; Parse errors: No plan found in TAP output; Tests=1; Result: FAIL" \
  report fail_substituted
report_case "an exit before the plan" 3 \
  "${head}ok 1 - a\nBail out! the check stopped before its plan, with status 3" \
  "count 1, pass 1, fail 0, skip 0, plan null..null, bail-out: the check stopped before its plan, with status 3" \
  "Bailout called. Further testing stopped: the check stopped before its plan, with status 3; Parse errors: No plan found in TAP output; Tests=1; Result: FAIL" \
  report exit
report_case "a signal before the plan" 143 \
  "${head}ok 1 - a\nBail out! the check stopped before its plan" \
  "count 1, pass 1, fail 0, skip 0, plan null..null, bail-out: the check stopped before its plan" \
  "Bailout called. Further testing stopped: the check stopped before its plan; Parse errors: No plan found in TAP output; Tests=1; Result: FAIL" \
  report signal
report_case "a check of no case" 1 \
  "${head}Bail out! the check ran no case" \
  "count 0, pass 0, fail 0, skip 0, plan null..null, bail-out: the check ran no case" \
  "Bailout called. Further testing stopped: the check ran no case; Parse errors: No plan found in TAP output; Tests=0; Result: FAIL" \
  report no_case
report_case "a relayed check's bail-out, which its relay reports" 1 \
  "${head}ok 1 - X: a\nnot ok 2 - X stopped: no disk\nok 3 - Y: a\nnot ok 4 - Y stopped: no room\nok 5 - b\n1..5" \
  "count 5, pass 3, fail 2, skip 0, plan 1..5, no bail-out" "Failed tests: 2, 4; Tests=5; Result: FAIL" \
  report relayed_bail
report_case "a check given no target of the tables" 1 \
  "${head}Bail out! 'no-such-target' is not a target of targets.txt" \
  "count 0, pass 0, fail 0, skip 0, plan null..null, bail-out: 'no-such-target' is not a target of targets.txt" \
  "Bailout called. Further testing stopped: 'no-such-target' is not a target of targets.txt; Parse errors: No plan found in TAP output; Tests=0; Result: FAIL" \
  bash "$top/machine-checks/matrix.sh" no-such-target

[[ $failures -eq 0 ]] || fail "$failures of the report's checks failed"
