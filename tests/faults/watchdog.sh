#!/usr/bin/env bash
# The watchdog of tests/faults.sh's runs: ends the program of a run once it
# can never end, every thread of it asleep in a futex wait, which only
# another thread of it could wake, since no futex call of a run has a
# time-out (a C library may leave a thread waiting for a wake-up that a
# failed call lost). Threads are read one at a time, so a look could mix
# moments; so each thread's wait and its count of context switches are read
# on two looks 0.2 s apart, and the run is hung only where they are the
# same: then no thread ran in between, and none ever will. Runs that end by
# themselves never wait for it. faults.sh sources it, and runs watch_run in
# the background at each run, which costs less than a new shell.
#
# Usage: watchdog.sh TRACE RUNNER FLAG
#   TRACE   strace's output file of the run, whose first word is the
#           program's process
#   RUNNER  the process that runs strace and the program
#   FLAG    a file made where the run was hung and ended

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# watch_run TRACE RUNNER FLAG: as above, until RUNNER has ended.
watch_run() {
  local file=$1 runner=$2 pid last="" now
  sleep 1
  while kill -0 "$runner" 2>/dev/null; do
    pid=""
    [[ ! -s $file ]] || read -r pid _ <"$file"
    # Process numbers are soon used again: only a process that the run
    # started is looked at.
    now=""
    if [[ $pid =~ ^[0-9]+$ ]] && descends "$pid" "$runner"; then now=$(asleep "$pid"); fi
    if [[ -n $now && $now == "$last" ]] && descends "$pid" "$runner"; then
      : >"$3"
      kill -KILL "$pid" 2>/dev/null || true
      return 0
    fi
    last=$now
    sleep 0.2
  done
}

# asleep PID: each thread of process PID with its counts of context switches,
# where every one of them sleeps in a futex wait; nothing where one does not.
asleep() {
  local task wchan key value said=""
  for task in "/proc/$1/task/"[0-9]*; do
    wchan=$(cat "$task/wchan" 2>/dev/null) || return 0
    [[ $wchan == *futex* ]] || return 0
    said+=" ${task##*/}"
    while read -r key value; do
      [[ $key != *ctxt_switches: ]] || said+=:$value
    done 2>/dev/null <"$task/status" || return 0
  done
  printf '%s\n' "$said"
}

# descends PID ANCESTOR: whether ANCESTOR is among the first parents of PID.
descends() {
  local pid=$1 stat
  for _ in 1 2 3 4 5 6; do
    read -r stat 2>/dev/null <"/proc/$pid/stat" || return 1
    # After the name in parentheses: the state, then the parent.
    stat=${stat##*) }
    pid=${stat#* } pid=${pid%% *}
    [[ $pid != "$2" ]] || return 0
  done
  return 1
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  # shellcheck source=SCRIPTDIR/../lib.sh
  source "$(dirname "$0")/../lib.sh"
  [[ $# -eq 3 ]] || fail "usage: watchdog.sh TRACE RUNNER FLAG"
  watch_run "$@"
fi
