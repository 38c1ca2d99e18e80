#!/usr/bin/env bash
# Runs greeter many times at once: every run writes into one shared pipe, and
# every run also writes into a file of its own. Every run must exit 0, and the
# pipe must carry exactly one whole greeting per run, none lost, doubled or
# interleaved with another. With RUNTIME check, COMMAND is a test rather
# than greeter, and each run must pass it, exiting 0.
#
# Usage: stress.sh [--busy N] RUNS PARALLEL RUNTIME COMMAND...
#   --busy N  beside N busy loops, at the lowest priority, that keep the
#             processors loaded while the runs last
#   RUNTIME   unix, windows or javascript (tests/lib.sh), or check

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

busy=0
if [[ ${1-} == --busy ]]; then
  busy=${2-}
  [[ $busy =~ ^[0-9]+$ ]] || fail "--busy takes a number of loops, not '$busy'"
  shift 2
fi
[[ $# -ge 4 ]] || fail "usage: stress.sh [--busy N] RUNS PARALLEL RUNTIME COMMAND..."
runs=$1 parallel=$2 runtime=$3
shift 3
greeting=""
[[ $runtime == check ]] || runtime_facts "$runtime"
runs_it=("$@")

loops=()
# stop_loops: ends the busy loops, where there are any.
stop_loops() { if [[ ${#loops[@]} -gt 0 ]]; then kill "${loops[@]}" 2>/dev/null || true; fi; }
new_work stop_loops
for ((n = 0; n < busy; n++)); do
  nice -n 19 bash -c 'while :; do :; done' &
  loops+=($!)
done
printf '%s' "$greeting" >"$work/greeting"
restarts=$work/restarted

# once OUT ERR COMMAND...: runs the program once, with standard output into
# OUT (or into the shared pipe, for -) and standard error into ERR.
once() {
  local out=$1 err=$2
  shift 2
  if [[ $out == - ]]; then "$@" 2>"$err"; else "$@" >"$out" 2>"$err"; fi
}
# start OUT ERR COMMAND...: the same, tried once more where Wine failed to
# start it.
start() { wine_retry "$runtime" "$1" "$2" once "$@"; }

# Each run N leaves its greeting in out.N and its exit status in status.N;
# standard error goes to err.N and err2.N. The shared pipe is the one into cat.
# A check runs once, its output all in out.N.
one_run() {
  local n=$1 status=0
  shift
  if [[ $runtime == check ]]; then
    "$@" >"$work/out.$n" 2>&1 </dev/null || status=$?
    printf '%s\n' "$status" >"$work/status.$n"
    return 0
  fi
  start "$work/out.$n" "$work/err.$n" "$@" || status=$?
  start - "$work/err2.$n" "$@" || status=$?
  cat "$work/err2.$n" >>"$work/err.$n"
  printf '%s\n' "$status" >"$work/status.$n"
}
export -f wine_retry once start one_run
export work runtime restarts

seq "$runs" | xargs -P "$parallel" -I{} bash -c 'one_run "$@"' one_run {} "$@" | cat >"$work/pipe"
stop_loops

if [[ $runtime == check ]]; then
  failures=0
  for ((n = 1; n <= runs; n++)); do
    status=$(cat "$work/status.$n" 2>/dev/null) || status=none
    [[ $status != 0 ]] || continue
    failures=$((failures + 1))
    printf 'run %d: exit %s; its last lines:\n' "$n" "$status" >&2
    tail -n 15 "$work/out.$n" >&2 || true
  done
  [[ $failures == 0 ]] || fail "$failures of $runs runs of ${runs_it[*]} failed, $parallel at a time beside $busy busy loops"
  printf 'passed: %d runs of %s, %d at a time beside %d busy loops\n' "$runs" "${runs_it[*]}" "$parallel" "$busy"
  exit 0
fi

# A run that went wrong may be one that this machine cannot make at all: it
# is asked only then, since asking costs a run.
failed() {
  skip_unless_runnable "$runtime" "${runs_it[@]}"
  fail "$1"
}
for ((n = 1; n <= runs; n++)); do
  [[ -f $work/status.$n ]] || failed "run $n left no exit status"
  [[ $(<"$work/status.$n") == 0 ]] ||
    failed "run $n exited with status $(<"$work/status.$n"); its standard error: $(head -c 200 "$work/err.$n")"
  [[ ! -s $work/err.$n ]] || failed "run $n wrote to standard error: $(head -c 200 "$work/err.$n")"
  cmp -s "$work/greeting" "$work/out.$n" || failed "run $n left a wrong file: $(od -c "$work/out.$n" | head -n 3)"
done

# The pipe holds RUNS copies of the greeting, each one whole.
for ((n = 0; n < runs; n++)); do printf '%s' "$greeting"; done >"$work/expected_pipe"
cmp -s "$work/expected_pipe" "$work/pipe" ||
  failed "the pipe carried $(wc -c <"$work/pipe") bytes with a lost, doubled or broken greeting; expected $(wc -c <"$work/expected_pipe")"

printf 'passed: %d runs, %d at a time' "$runs" "$parallel"
if [[ -f $work/restarted ]]; then
  printf '; Wine failed to start %d of the %d processes, which were started again' \
    "$(wc -l <"$work/restarted")" $((2 * runs))
fi
printf '\n'
