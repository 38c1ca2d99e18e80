#!/usr/bin/env bash
# Runs greeter many times at once: every run writes into one shared pipe, and
# every run also writes into a file of its own. Every run must exit 0, and the
# pipe must carry exactly one whole greeting per run, none lost, doubled or
# interleaved with another.
#
# Usage: stress.sh RUNS PARALLEL PLATFORM COMMAND...
#   PLATFORM  unix, node, or windows, which writes a newline as CR LF
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

[[ $# -ge 4 ]] || fail "usage: stress.sh RUNS PARALLEL PLATFORM COMMAND..."
runs=$1 parallel=$2 platform=$3
shift 3
case $platform in
  unix) greeting=$'hello from thread\n' ;;
  windows) greeting=$'hello from thread\r\n' ;;
  node) greeting=$'hello from thread\n' ;;
  *) fail "PLATFORM must be unix, windows or node, not '$platform'" ;;
esac

# A program that this kernel refuses, or its loader (x32, say), is not one
# that this machine can run.
if [[ $platform == unix ]] && ! said=$("$@" 2>&1 >/dev/null </dev/null) && [[ $said == *"Exec format error"* ]]; then
  said=${said#*line } said=${said#*: }
  printf 'skipped: this machine cannot run it: %s\n' "$said"
  exit 77
fi

work=$(mktemp -d)
# A killed subshell may run this trap too: only the shell that set it cleans up.
trap 'if [[ $BASHPID == "$$" ]]; then rm -rf "$work"; fi' EXIT
printf '%s' "$greeting" >"$work/greeting"

# shellcheck source=SCRIPTDIR/wine_start.sh
source "$(dirname "$0")/wine_start.sh"

# start OUT ERR COMMAND...: runs the program once, with standard output into
# OUT (or into the shared pipe, for -) and standard error into ERR. A start
# that Wine failed is tried once more, and counted.
start() {
  local out=$1 err=$2 status
  shift 2
  for attempt in 1 2; do
    status=0
    if [[ $out == - ]]; then "$@" 2>"$err" || status=$?; else "$@" >"$out" 2>"$err" || status=$?; fi
    if [[ $attempt == 1 ]] && wine_failed_to_start "$platform" "$status" "$out" "$err"; then
      printf '%s\n' "$err" >>"$work/restarted"
      continue
    fi
    return "$status"
  done
}

# Each run N leaves its greeting in out.N and its exit status in status.N;
# standard error goes to err.N and err2.N. The shared pipe is the one into cat.
one_run() {
  local n=$1 status=0
  shift
  start "$work/out.$n" "$work/err.$n" "$@" || status=$?
  start - "$work/err2.$n" "$@" || status=$?
  cat "$work/err2.$n" >>"$work/err.$n"
  printf '%s\n' "$status" >"$work/status.$n"
}
export -f wine_failed_to_start start one_run
export work platform

seq "$runs" | xargs -P "$parallel" -I{} bash -c 'one_run "$@"' one_run {} "$@" | cat >"$work/pipe"

for ((n = 1; n <= runs; n++)); do
  [[ -f $work/status.$n ]] || fail "run $n left no exit status"
  [[ $(<"$work/status.$n") == 0 ]] ||
    fail "run $n exited with status $(<"$work/status.$n"); its standard error: $(head -c 200 "$work/err.$n")"
  [[ ! -s $work/err.$n ]] || fail "run $n wrote to standard error: $(head -c 200 "$work/err.$n")"
  cmp -s "$work/greeting" "$work/out.$n" || fail "run $n left a wrong file: $(od -c "$work/out.$n" | head -n 3)"
done

# The pipe holds RUNS copies of the greeting, each one whole.
for ((n = 0; n < runs; n++)); do printf '%s' "$greeting"; done >"$work/expected_pipe"
cmp -s "$work/expected_pipe" "$work/pipe" ||
  fail "the pipe carried $(wc -c <"$work/pipe") bytes with a lost, doubled or broken greeting; expected $(wc -c <"$work/expected_pipe")"

printf 'passed: %d runs, %d at a time' "$runs" "$parallel"
if [[ -f $work/restarted ]]; then
  printf '; Wine failed to start %d of the %d processes, which were started again' \
    "$(wc -l <"$work/restarted")" $((2 * runs))
fi
printf '\n'

