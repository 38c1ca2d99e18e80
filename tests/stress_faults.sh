#!/usr/bin/env bash
# The fault test under load: builds each target of targets.txt whose
# programs this machine's kernel runs (its runs column says host, and the
# machine is among its machines), with the compiler of its releases (this
# machine's own target as the README builds it), and runs its fault cases
# (greeter.faults, greeter.faults_terminal) RUNS times, twice as many at
# once as there are processors, beside one busy loop a processor at the
# lowest priority (tests/stress.sh runs them). Every run must pass: the
# order of the two threads is forced, so no load may change a verdict.
# Reports in TAP, one case a build, with its wall time; a build whose
# packages are not installed skips, with the reason. Too long for CI: run
# it by hand.
#
# Usage: bash tests/stress_faults.sh [RUNS]
#   RUNS  the runs of each build's cases, 50 by default

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
runs=${1:-50}
[[ $runs =~ ^[1-9][0-9]*$ ]] || fail "RUNS must be a number of runs, not '$runs'"
processors=$(nproc)
machine=$(host_machine)
cases='^greeter\.faults(_terminal)?$'

tap_start
for target in $(targets_with runs host); do
  [[ " ${target_machines[$target]} " == *" $machine "* ]] || continue
  compiler=${target_compilers[$target]%% *}
  build="$target $compiler"
  package=$(missing_package "$target")
  if [[ -n $package ]]; then
    case_skipped "$build" "$package is not installed"
    continue
  fi
  dir=build/stress/$target-$compiler
  export GREETER_TARGET_TRIPLET=$target GREETER_TARGET_COMPILER=$compiler
  rm -rf "$dir"
  mkdir -p "$dir"
  # This machine's own target is the README's build.
  preset=target
  [[ $target != "$(host_target)" ]] || preset=default
  if ! { cmake --preset "$preset" -B "$dir" && cmake --build "$dir"; } >"$dir.log" 2>&1; then
    case_failed "$build"
    diag "the build failed: $dir.log"
    continue
  fi
  # Once alone first: a case that skips here says why, and is no pass.
  ctest --test-dir "$dir" --tests-regex "$cases" --no-tests=error -V >"$dir.alone.log" 2>&1 || true
  reason=$(sed -n 's/^[0-9]*: skipped: //p' "$dir.alone.log" | head -n 1)
  if [[ -n $reason ]]; then
    case_skipped "$build" "$reason"
    continue
  fi
  start=$(date +%s)
  if bash tests/stress.sh --busy "$processors" "$runs" $((2 * processors)) check \
    ctest --test-dir "$dir" --tests-regex "$cases" --no-tests=error --output-on-failure >"$dir.stress.log" 2>&1; then
    case_passed "$build"
  else
    case_failed "$build"
  fi
  diag "$(tail -n 40 "$dir.stress.log")" "wall time: $(($(date +%s) - start)) s"
done
tap_end
