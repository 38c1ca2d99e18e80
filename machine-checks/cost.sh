#!/usr/bin/env bash
# What a run of greeter costs, against the plain-C form of the same calls
# (tests/fixtures/plain.c, built with the target's gcc -O2 -pthread, or
# musl-dev's musl-gcc wrapper of the target), on each
# target: the instructions that the whole process executes and, natively, the
# pages that it touches. Natively the count is callgrind's; under qemu-user it
# is the number of one-instruction blocks that qemu's trace shows. Every run
# is made under env -i, since glibc's start-up reads every variable. Reports
# in TAP, one case a target, which fails where greeter executes more
# instructions than plain C and skips where it cannot be measured here; the
# measures follow each case, and the whole table ends the report, as
# diagnostics.
#
# Usage: bash machine-checks/cost.sh [TARGET...]
#   TARGET  a target of targets.txt, such as x86_64-linux-gnu or
#           m68k-linux-gnu or x86_64-linux-musl. Without one, every Debian
#           release architecture and Windows; those that cannot be measured
#           here are named with the reason.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

clean_env=(env -i PATH=/usr/bin:/bin)
greeting='hello from thread'
runs=31

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source shell/lib.sh
tap_start
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
host=$(host_target)
targets=("$@")
check_targets "${targets[@]}"
# By default the Debian release architectures, that is the targets with a
# container platform, on glibc, and Windows.
if [[ $# -eq 0 ]]; then
  for target in "${target_order[@]}"; do
    if [[ ${target_libc[$target]} == mingw-w64 || (${target_libc[$target]} == glibc && -n ${target_platform[$target]}) ]]; then
      targets+=("$target")
    fi
  done
fi

# missing_tool TOOL...: the first TOOL that this machine lacks, if one is
# missing.
missing_tool() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$tool was not found"
      return
    }
  done
}

# build TARGET DIR: builds greeter and the plain-C program for TARGET in DIR.
build() {
  local target=$1 dir=$2 cc=gcc
  [[ $target == "$host" ]] || cc=$target-gcc
  rm -rf "$dir"
  GREETER_TARGET_TRIPLET=$target GREETER_TARGET_COMPILER=gcc cmake --preset target -B "$dir/greeter" -DBUILD_TESTING=OFF \
    >"$dir.configure.log" 2>&1 || fail "configuring greeter for $target failed: see $dir.configure.log"
  cmake --build "$dir/greeter" >"$dir.build.log" 2>&1 || fail "building greeter for $target failed: see $dir.build.log"
  "$cc" -O2 -pthread tests/fixtures/plain.c -o "$dir/plain" || fail "building plain C for $target failed"
}

# run_checked LOG PROGRAM COMMAND...: runs COMMAND, which runs PROGRAM, and
# stops unless it printed the greeting alone and exited 0.
run_checked() {
  local log=$1 program=$2
  shift 2
  local status=0
  "$@" >"$log.out" 2>"$log.err" || status=$?
  [[ $status -eq 0 && $(<"$log.out") == "$greeting" ]] ||
    fail "$program under '$*' printed '$(<"$log.out")' and exited $status: $(<"$log.err")"
}

# instructions PROGRAM [QEMU...]: the instructions that a run of PROGRAM
# executes: callgrind's count, or, under QEMU, the blocks of one instruction
# that its trace shows.
instructions() {
  local program=$1
  shift
  if [[ $# -eq 0 ]]; then
    run_checked "$program.callgrind" "$program" "${clean_env[@]}" valgrind --tool=callgrind \
      --callgrind-out-file="$program.callgrind" "$program"
    sed -n 's/^summary: //p' "$program.callgrind"
  else
    # -singlestep was renamed in qemu 8.
    local one=-singlestep
    if "$1" -h | grep -q -- '^-one-insn-per-tb'; then one=-one-insn-per-tb; fi
    run_checked "$program.trace" "$program" "${clean_env[@]}" "$@" "$one" -d exec,nochain -D "$program.trace" "$program"
    grep -c '^Trace' "$program.trace"
  fi
}

# minor_faults PROGRAM...: for each PROGRAM, the median of its minor page
# faults over runs that take turns with the other programs.
minor_faults() {
  local program run
  for ((run = 0; run < runs; run++)); do
    for program in "$@"; do
      "${clean_env[@]}" /usr/bin/time -f %R -o "$program.faults" "$program" >/dev/null
      cat "$program.faults" >>"$program.faults.all"
    done
  done
  for program in "$@"; do
    sort -n "$program.faults.all" | sed -n "$(((runs + 1) / 2))p"
    rm "$program.faults.all"
  done
}

# not_measured TARGET REASON: a target left out, which is a failure where it
# was asked for by name.
not_measured() {
  table+=("| $1 | not measured: $2 | | | | |")
  if [[ $explicit == no ]]; then
    case_skipped "$1" "$2"
  else
    case_failed "$1"
    diag "it cannot be measured: $2"
  fi
}

explicit=no
[[ $# -eq 0 ]] || explicit=yes
diag "gcc $(gcc -dumpfullversion), cmake $(cmake --version | sed -n '1s/.* //p')"
if command -v valgrind >/dev/null; then diag "$(valgrind --version)"; fi
if command -v qemu-aarch64 >/dev/null; then diag "$(qemu-aarch64 --version | head -n 1)"; fi
table=("| Target | Counted by | greeter | plain C | ratio | pages touched, greeter / plain C |"
  "| --- | --- | ---: | ---: | ---: | ---: |")
for target in "${targets[@]}"; do
  if [[ ${target_libc[$target]} == mingw-w64 ]]; then
    # Under Wine, callgrind would count Wine's own start-up, in several
    # processes, millions of instructions beside the program's.
    not_measured "$target" "Wine has no count of one program alone"
    continue
  fi
  package=$(missing_package "$target")
  if [[ -n $package ]]; then
    not_measured "$target" "$package is not installed"
    continue
  fi
  dir=build/cost/$target
  mkdir -p build/cost
  build "$target" "$dir"
  load_row "$dir/greeter"
  runner=("${row_runner[@]}")
  pages="not under qemu"
  if [[ $row_runs_on_host == yes ]]; then
    if [[ ${#runner[@]} -gt 0 ]]; then
      not_measured "$target" "libc6:i386 is not installed, and the program would run through the cross toolchain's loader"
      continue
    fi
    reason=$(missing_tool valgrind /usr/bin/time)
    if [[ -n $reason ]]; then
      not_measured "$target" "$reason"
      continue
    fi
    counter=callgrind
    greeter_count=$(instructions "$dir/greeter/greeter")
    plain_count=$(instructions "$dir/plain")
    mapfile -t faults < <(minor_faults "$dir/greeter/greeter" "$dir/plain")
    pages="${faults[0]} / ${faults[1]}"
  elif [[ ${#runner[@]} -eq 0 ]]; then
    not_measured "$target" "$row_no_runner"
    continue
  else
    # Where neither program runs at all, this machine cannot run the target's.
    if ! said=$("${clean_env[@]}" "${runner[@]}" "$dir/plain" 2>&1 >/dev/null); then
      not_measured "$target" "${runner[0]##*/} does not run it: $(head -n 1 <<<"$said")"
      continue
    fi
    counter=${runner[0]##*/}
    if [[ ${runner[1]-} == -L ]]; then counter+=", -L ${runner[2]}"; else counter+=", multiarch libraries"; fi
    greeter_count=$(instructions "$dir/greeter/greeter" "${runner[@]}")
    plain_count=$(instructions "$dir/plain" "${runner[@]}")
  fi
  ratio=$(awk -v a="$greeter_count" -v b="$plain_count" 'BEGIN { printf "%.3f", a / b }')
  table+=("| $target | $counter | $greeter_count | $plain_count | $ratio× | $pages |")
  if [[ $greeter_count -le $plain_count ]]; then
    case_passed "$target"
  else
    case_failed "$target"
  fi
  diag "counted by $counter: greeter $greeter_count, plain C $plain_count, $ratio×; pages touched $pages"
done

diag "" "${table[@]}"
tap_end
