#!/usr/bin/env bash
# The init of a machine that machine-checks/kernels.sh boots: on the
# architecture's own kernel, runs the project's tests of greeter that
# qemu-user cannot run (the table of runs, valgrind's tools, the fault test)
# and reports them in TAP version 13 on the console, each line framed as
# "guest-tap: LINE", so that the host finds it among the kernel's messages:
# a case a test, each test's output and seconds after it as diagnostics, and
# "# start: NAME" before it. A test that skips here fails: on the machine's
# own kernel each of them has what it needs. Then it powers the machine off.
#
# /greeter holds the program, the plain-C program, the project's tests/ and
# shell/, the loaded tables (tables.sh, as GREETER_TABLES), this script, and
# the plan, which kernels/root.sh writes: the cases, valgrind's tools and
# options, and the fault test's arguments.
#
# Usage: machine-checks/kernels/guest.sh, as the machine's init (run by
# /init); it takes no arguments.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -uo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null || true
mount -t tmpfs tmpfs /tmp
# The terminal case makes a pseudo-terminal.
mkdir -p /dev/pts
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
ln -sf pts/ptmx /dev/ptmx
ln -sf /proc/self/fd /dev/fd
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root GREETER_TABLES=/greeter/tables.sh
# The loader's cache, as libc-bin's trigger makes it on an installed system.
ldconfig
cd /greeter || exit 1
cases=() valgrind_tools=() valgrind_env=() faults_options=()
# shellcheck source=/dev/null
source plan

# clock: sets now to the hundredths of a second since boot, in the shell's
# own words: a program started for it costs more, emulated, than a test.
clock() {
  local seconds
  read -r seconds _ </proc/uptime
  now=$((10#${seconds/./}))
}

# run_test NAME COMMAND...: runs one test, as one case.
run_test() {
  local name=$1 status=0 now start took
  shift
  diag "start: $name"
  clock
  start=$now
  "$@" </dev/null >/tmp/said 2>&1 || status=$?
  clock
  took="$(((now - start) / 100)).$(((now - start) % 100 / 10)) s"
  case $status in
    0) case_passed "$name" ;;
    77) case_failed "$name" && diag "skipped, where it must run" ;;
    *) case_failed "$name" ;;
  esac
  diag "exit $status, $took"
  if [[ -s /tmp/said ]]; then diag "$(</tmp/said)"; fi
}

# run_plan: the plan's tests, in TAP.
run_plan() {
  local case tool options_name
  tap_start
  diag "kernel: $(uname -r)"
  for case in "${cases[@]}"; do
    run_test "$case" bash tests/run_case.sh "$case" unix /greeter/greeter
  done
  for tool in "${valgrind_tools[@]}"; do
    options_name="${tool}_options[@]"
    run_test "valgrind.$tool" bash tests/run_case.sh no_arguments unix \
      env "${valgrind_env[@]}" valgrind -q --error-exitcode=99 --tool="$tool" "${!options_name}" /greeter/greeter
  done
  run_test faults bash tests/faults.sh "${faults_options[@]}" /greeter/greeter /greeter/plain
  tap_end || true
}

# On a line of its own: the firmware may have left its escapes on the last.
printf '\n'
run_plan 2>&1 | while IFS= read -r line; do printf 'guest-tap: %s\n' "$line"; done
sync
poweroff -f
