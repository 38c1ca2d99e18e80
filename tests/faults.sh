#!/usr/bin/env bash
# Fails each system call of a run of greeter in turn, with each error that
# the call's manual page lists and with ENOSYS (what a seccomp sandbox
# answers), and checks that every run ends in one of greeter's documented
# outcomes:
#   greeting      the greeting alone on standard output, exit 0
#   start_failure greeter's one line on standard error, nothing else, exit 1
#   lost_write    nothing at all and exit 0, where the greeting's write failed
#   loader        exit 127, nothing on standard output, and the loader's own
#                 message on standard error
# Any other outcome passes only where the plain-C form of the same calls
# ends exactly the same under the same fault, in the same order of the two
# threads: it belongs to the C library.
#
# From the worker's start until the join returns both threads run, and a call
# failed there may end otherwise by which of them gets where first: the
# worker may end before main waits in the join (worker_first), or main may
# wait first (main_first). Such a fault is run in each order, forced by
# holding one thread at a system call (strace's delay) and then checked in the
# trace; a run that missed its order is made again with a longer hold, so the
# verdict never rests on the scheduler. A hold is used only where the trace
# of a run without faults shows that it gave its order; one under which the
# other thread waits for the held one can never give it, and an order that
# no hold gives is skipped, saying why.
#
# Each run with a fault must show in its own trace that the call was failed
# with its error (strace marks it INJECTED): a run that shows no fault made
# fails the test, since its outcome tells nothing.
#
# Its parts, beside it: faults/errors.txt, the errors that each call is
# failed with; faults/watchdog.sh, which ends a run that can never end; and
# faults/scan.awk, which reads a run's trace.
#
# Usage: faults.sh [--enosys-only] [--terminal] GREETER PLAIN
#   --enosys-only  fail each call with ENOSYS alone, for slow machines
#   --terminal     standard output a pseudo-terminal, where the worker writes
#                  the greeting itself: fail that write with each of its errors
# Exits 0 on a pass, 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

here=$(dirname "$0")
# shellcheck source=SCRIPTDIR/lib.sh
source "$here/lib.sh"
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$here/../shell/tables.sh"
# shellcheck source=SCRIPTDIR/faults/watchdog.sh
source "$here/faults/watchdog.sh"

enosys_only=no stdout_to=file
while [[ ${1-} == --* ]]; do
  case $1 in
    --enosys-only) enosys_only=yes ;;
    --terminal) stdout_to=terminal ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
[[ $# -eq 2 ]] || fail "usage: faults.sh [--enosys-only] [--terminal] GREETER PLAIN"
greeter=$1 plain=$2
greeting=$'hello from thread\n'

command -v strace >/dev/null || skip "strace was not found"
new_work
strace -f -qq -o /dev/null true 2>"$work/probe" || skip "strace cannot trace here: $(head -n 1 "$work/probe")"
if [[ $stdout_to == terminal ]]; then
  # util-linux's script gives the program a terminal and ends with its status.
  script --version 2>/dev/null | grep -q util-linux || skip "script, from util-linux, was not found"
  greeting=$'hello from thread\r\n'
fi

# The errors that each call is failed with, and the calls never failed, as
# faults/errors.txt lists them.
declare -A errors=()
never_failed=" "
for call in "${call_order[@]}"; do
  case ${call_errors[$call]} in
    never) never_failed+="$call " ;;
    -) errors[$call]="" ;;
    *) errors[$call]=${call_errors[$call]//,/ } ;;
  esac
done

# How long a thread is held, in microseconds: a run that missed its order is
# made again with the next. The other thread needs only a few calls, so only
# a machine that does not run it for the longest fails the test.
hold_times=(20000 200000 2000000 20000000)
# Where each program's threads are held, from a run without faults, as
# groups of CALL:WHEN:HOW (strace counts calls per thread): main_first holds
# the worker at one of its first two calls; worker_first holds main at its
# first call after starting the worker (after the C library has let go of
# any lock that the worker's end needs), or else as the call that starts the
# worker returns. Each group also holds what a C library would otherwise
# leave to a race, so that a thread makes the same calls in every run of an
# order: main_first holds the worker at its exit too, so that main, woken
# from the join, always comes to musl's thread-list lock while the worker
# still holds it; worker_first holds main as the worker's start returns,
# so that the worker always comes to that lock while main holds it.
# unforceable holds why an order has no hold, for each PROGRAM:ORDER that
# has none.
declare -A holds_main_first=() holds_worker_first=() traced_holds=() unforceable=()

# inject_options PROGRAM ORDER HOLD [INJECTION]: sets options to strace's -e
# options for INJECTION, in ORDER, with threads held for HOLD microseconds,
# and held_at to the calls that hold, as CALL:HOW. strace takes one
# injection a call: where the failed call is also one that holds, both go in
# one, and a group that would need the same call failed and held at
# different counts is passed over. Fails where no group is left, with the
# reason in unforced_reason.
inject_options() {
  local program=$1 order=$2 hold=$3 injection=${4-} name="" when="" group member call count kind usable
  if [[ -n $injection ]]; then name=${injection%%:*} when=${injection##*:when=}; fi
  local groups=()
  options=() held_at=""
  unforced_reason=${unforceable["$program:$order"]-}
  [[ -z $unforced_reason ]] || return 1
  case $order in
    main_first) read -r -a groups <<<"${holds_main_first[$program]}" ;;
    worker_first) read -r -a groups <<<"${holds_worker_first[$program]}" ;;
  esac
  for group in "${groups[@]}"; do
    usable=yes
    for member in ${group//,/ }; do
      IFS=: read -r call count kind <<<"$member"
      [[ $call != "$name" || $count == "$when" ]] || usable=no
    done
    [[ $usable == yes ]] || continue
    for member in ${group//,/ }; do
      IFS=: read -r call count kind <<<"$member"
      held_at+="${held_at:+ }$call:$kind"
      if [[ $call == "$name" ]]; then
        injection+=:$kind=$hold
      else
        options+=(-e "inject=$call:$kind=$hold:when=$count")
      fi
    done
    if [[ -n $injection ]]; then options+=(-e "inject=$injection"); fi
    return 0
  done
  unforced_reason="the only hold that gives this order is the failed call at another count"
  if [[ $order != free ]]; then return 1; fi
  if [[ -n $injection ]]; then options+=(-e "inject=$injection"); fi
}

# run PROGRAM NAME ORDER HOLD [INJECTION]: runs PROGRAM under strace into
# $work/NAME.*, failing the call that INJECTION names, in ORDER (free, or
# held as above), and sets out, err and status, and shown, hit, hold, made
# and raced from the trace (see scan). Only the calls that tell the order are
# traced where a call is failed. Fails where strace left no trace.
run() {
  local program=$1 name=$2 order=$3 hold_time=$4 injection=${5-} trace=() options line
  inject_options "$program" "$order" "$hold_time" "$injection" || {
    shown=unforced
    return 0
  }
  if [[ -n $injection ]]; then
    trace=(-e "trace=${injection%%:*},clone,clone3,futex,exit,${traced_holds[$program]}")
  fi
  # The time-out is only a net: a run takes milliseconds, and seconds on a
  # loaded or emulated machine; a run that can never end is told by the
  # watchdog.
  local command=(timeout 300 strace -f -qq -o "$work/$name.trace" "${trace[@]}" "${options[@]}" "$program")
  local runner watcher
  status=0
  rm -f "$work/$name.trace" "$work/hung"
  # In a subshell whose word of a signal that ended the run goes nowhere.
  if [[ $stdout_to == terminal ]]; then
    # Through /bin/sh: bash would warn on the terminal of a missing locale.
    {
      printf '%q ' exec "${command[@]}"
      printf '2>%q\n' "$work/$name.err"
    } >"$work/inner"
    (
      SHELL=/bin/sh script -qec "/bin/sh $(printf '%q' "$work/inner")" /dev/null \
        </dev/null >"$work/$name.out"
      exit $?
    ) 2>/dev/null &
  else
    (
      "${command[@]}" >"$work/$name.out" 2>"$work/$name.err" </dev/null
      exit $?
    ) 2>/dev/null &
  fi
  runner=$!
  watch_run "$work/$name.trace" "$runner" "$work/hung" &
  watcher=$!
  wait "$runner" || status=$?
  kill "$watcher" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
  if [[ -e $work/hung ]]; then status=hung; fi
  IFS= read -r -d '' out <"$work/$name.out" || true
  # strace shares the program's standard error; its own lines are not the
  # program's (it may say that a dying process was not tampered with).
  err=""
  while IFS= read -r line; do
    [[ $line == 'strace: '* ]] || err+=$line$'\n'
  done <"$work/$name.err"
  [[ -z $line || $line == 'strace: '* ]] || err+=$line
  err=${err//"$program"/PROGRAM}
  [[ -f $work/$name.trace ]] ||
    fail "strace left no trace of ${injection:-a run without faults} of $program (exit $status): $(grep '^strace: ' "$work/$name.err" | head -n 1)"
  read -r shown hit hold made raced < <(scan facts "$name" "$injection")
}

# scan WHAT NAME [INJECTION]: what the trace of run NAME shows, as
# faults/scan.awk says for WHAT (facts, calls or writer), of the run's hold
# and of the call and error that INJECTION fails.
scan() {
  local fault=${3-}
  fault=${fault%%:when=*}
  awk -v what="$1" -v fault="${fault/:error=/:}" -v holds="$held_at" -f "$here/faults/scan.awk" "$work/$2.trace"
}

forced=0 again=0
# run_in ORDER PROGRAM NAME [INJECTION]: a run in ORDER, made again with a
# longer hold until its trace shows that order, that every hold before the
# last let the other thread go as far as it could, and, in a run without
# faults, that the hold gave it, and in one with a fault, that the fault was
# made. Returns 1 where even the longest hold did not give that, 2 where no
# hold can be had (shown is unforced) and 3 where the other thread waited
# for the held one, so that no hold can give it.
run_in() {
  local order=$1 program=$2 name=$3 injection=${4-} hold_time
  if [[ $order == free ]]; then
    run "$program" "$name" free 0 "$injection"
    [[ -z $injection || $made == yes ]] || not_made "$program" "$name" "$injection"
    return 0
  fi
  forced=$((forced + 1))
  for hold_time in "${hold_times[@]}"; do
    run "$program" "$name" "$order" "$hold_time" "$injection"
    [[ $shown != unforced ]] || return 2
    [[ $hold != locked ]] || return 3
    # A run that can never end has no order to miss: the fault left a thread
    # waiting for ever, whatever the hold.
    if [[ $raced == no ]] && [[ -z $injection || $made == yes ]] &&
      { [[ $shown != main_first && $shown != worker_first && $shown != between ]] ||
        [[ $shown == "$order" && ($hold == gave || -n $injection) ]] ||
        [[ -n $injection && $status == hung ]]; }; then
      return 0
    fi
    again=$((again + 1))
  done
  return 1
}

# not_made PROGRAM NAME INJECTION: fails the test, since a run in which the
# fault was not made tells nothing of it.
not_made() {
  local error=${3#*:error=}
  fail "the run of $1 with $3 made no fault: its trace shows no ${3%%:*} failed with ${error%%:*} (INJECTED)$(grep -m 1 '^strace: ' "$work/$2.err" | sed 's/^/; /')"
}

# forced_run ORDER PROGRAM NAME [INJECTION]: run_in, where a missed order or
# a fault not made fails the test, and one that no hold can give has shown
# unforced.
forced_run() {
  local missed=0
  run_in "$@" || missed=$?
  if [[ $missed == 1 ]]; then
    [[ -z ${4-} || $made == yes ]] || not_made "$2" "$3" "$4"
    fail "${4:-a run without faults} of $2: not $1 after holding a thread ${hold_times[-1]} us; the trace shows $shown, the hold $hold"
  fi
  if [[ $missed == 3 ]]; then
    shown=unforced unforced_reason="the other thread waited for the held one"
  fi
}

# outcome CALL: which of greeter's outcomes the last run, in which CALL was
# failed, ended in, or nothing.
outcome() {
  result=""
  if [[ $status == 0 && $out == "$greeting" && -z $err ]]; then
    result=greeting
  elif [[ $status == 1 && -z $out && $err =~ ^greeter:\ cannot\ start\ the\ worker\ thread:\ [^$'\n']+$'\n'$ ]]; then
    result=start_failure
  elif [[ $status == 0 && -z $out && -z $err && $1 == write* ]]; then
    result=lost_write
  elif [[ $status == 127 && -z $out && -n $err && $err != greeter:* ]]; then
    result=loader
  fi
}

# Every call of every thread in a run without faults, in each order. strace
# counts calls per thread, so the Nth call of a name is failed in each thread
# that makes one: max_calls is the most calls of each name that one thread
# makes. One that comes while both threads run, NAME:N in concurrent_calls,
# is failed in each order, where a thread of that order makes N of them
# (NAME:N ORDER in reached).
declare -A max_calls=() concurrent_calls=() reached=()
for program in "$greeter" "$plain"; do
  run "$program" clean free 0
  outcome none
  [[ $result == greeting ]] || fail "$program did not print the greeting under strace: $err"
  # The awks read all that scan writes, so that it never meets a closed pipe.
  holds_main_first[$program]=$(scan calls clean | awk '$1 == "worker" && !seen[$2]++ && n < 2 {
    printf "%s%s:1:delay_enter,exit:1:delay_enter", sep, $2; sep = " "; n++ }')
  [[ -n ${holds_main_first[$program]} ]] || fail "no call of the worker of $program was traced"
  holds_worker_first[$program]="$(scan calls clean | awk '$1 == "main" { count[$2]++ }
    $1 == "main" && $3 == 1 && $2 != "futex" && !done { printf "%s:%d:delay_enter,", $2, count[$2]; done = 1 }')"
  holds_worker_first[$program]+="clone3:1:delay_exit,clone:1:delay_exit clone3:1:delay_exit,clone:1:delay_exit"
  # The calls that hold must be traced for strace to hold them.
  traced_holds[$program]=$(sed -e 's/:[^, ]*:[^, ]*//g' -e 's/ /,/g' \
    <<<"${holds_main_first[$program]} ${holds_worker_first[$program]}")
done
# Only the holds that give their order in a run without faults are kept: a
# C library may keep a lock across the start of the worker that the worker's
# end needs (musl's thread list, across clone), so that holding main as the
# start returns holds the worker too. The trace tells it: the worker still
# waits on a futex as the hold ends, which main wakes only after it. A
# worker that waited on a lock that main let go before its hold is no
# matter; one that has not yet run is given a longer hold.
for program in "$greeter" "$plain"; do
  for order in main_first worker_first; do
    declare -n groups_of=holds_$order
    kept="" why=""
    for group in ${groups_of[$program]}; do
      groups_of["$program"]=$group
      missed=0
      run_in "$order" "$program" clean || missed=$?
      case $missed in
        0) kept+="${kept:+ }$group" ;;
        1) fail "the hold $group of $program did not give $order in ${hold_times[-1]} us: the trace shows ${shown:-nothing}, the hold $hold" ;;
        3) why+="${why:+; }$group holds the other thread too" ;;
      esac
    done
    groups_of["$program"]=$kept
    [[ -n $kept ]] || unforceable["$program:$order"]="no hold of a thread of $program gives it: $why"
    unset -n groups_of
  done
done
for order in main_first worker_first; do
  forced_run "$order" "$greeter" clean
  if [[ $shown == unforced ]]; then
    printf 'skipped, not forced: the calls made in %s: %s\n' "$order" "$unforced_reason"
    continue
  fi
  outcome none
  [[ $result == greeting ]] || fail "greeter did not print the greeting in $order: $err"
  declare -A calls=()
  while read -r thread name both; do
    calls["$thread $name"]=$((${calls["$thread $name"]:-0} + 1))
    [[ ${max_calls[$name]:-0} -ge ${calls["$thread $name"]} ]] || max_calls[$name]=${calls["$thread $name"]}
    [[ $both == 0 ]] || concurrent_calls["$name:${calls["$thread $name"]}"]=
    reached["$name:${calls["$thread $name"]} $order"]=
  done < <(scan calls clean)
  unset calls
  # The point of a terminal: the worker writes the greeting itself.
  if [[ $stdout_to == terminal ]]; then
    read -r writer writes < <(scan writer clean)
    [[ ${writer-} == worker ]] || fail "on a terminal, the worker did not write the greeting itself in $order"
  fi
done

# judge ORDER INJECTION CALL: runs greeter with INJECTION in ORDER and sets
# result, and detail where that is not one of greeter's outcomes. Such an
# outcome is shared where plain C, in the same order, ends the same;
# needs_order where a run in no forced order turns out to need one.
judge() {
  local order=$1 injection=$2 call=$3 our_out our_err our_status when=${2##*:when=}
  greeter_shown="" greeter_hit=""
  if [[ $order != free && ! -v reached["$call:$when $order"] ]]; then
    result=unforced unforced_reason="no thread makes $when $call calls in this order"
    return 0
  fi
  forced_run "$order" "$greeter" greeter "$injection"
  if [[ $shown == unforced ]]; then
    result=unforced
    return 0
  fi
  outcome "$call"
  detail="" greeter_shown=$shown greeter_hit=$hit greeter_err=$err
  [[ -z $result ]] || return 0
  our_out=$out our_err=$err our_status=$status
  forced_run "$order" "$plain" plain "$injection"
  if [[ $shown == unforced ]]; then
    result=unforced
    return 0
  fi
  if [[ $order == free && $hit == yes ]]; then
    result=needs_order
    return 0
  fi
  # Each thread may say the same before the process ends, so the lines are
  # compared, not how often each comes.
  if [[ $our_out == "$out" && $our_status == "$status" ]] &&
    [[ $(sort -u <<<"$our_err") == "$(sort -u <<<"$err")" ]]; then
    result=shared detail="exit $status, ${our_err%%$'\n'*}"
  else
    result=failed
    detail="exit $our_status, out '${our_out:0:100}', err '${our_err:0:200}'; plain C: exit $status, err '${err:0:200}'"
  fi
}

declare -A count=() loader_messages=() by_call=() by_order=()
shared=() failures=() unforced=() runs=0 ordered=0
# record ORDER: counts the result of the run just judged in ORDER.
record() {
  local where=""
  [[ $1 == free ]] || where=" ($1)"
  if [[ $result == unforced ]]; then
    unforced+=("$injection$where: $unforced_reason")
    return 0
  fi
  # On a terminal the one fault is the greeting's own write.
  if [[ $stdout_to == terminal && $result != failed ]]; then
    if [[ $result != lost_write ]]; then
      result=failed detail="$result, where the write must be lost: exit 0 and nothing written"
    elif [[ $greeter_hit != yes ]]; then
      result=failed detail="the worker's write was not the one failed"
    fi
  fi
  runs=$((runs + 1))
  count[$result]=$((${count[$result]:-0} + 1))
  by_call[$name]+=" $result"
  [[ $1 == free ]] || by_order["$1 $name"]+=" $result"
  case $result in
    shared) shared+=("$injection$where: $detail") ;;
    failed) failures+=("$injection$where: $detail") ;;
    # What the loader could not do, without the library and the error.
    loader)
      message=${greeter_err%%$'\n'*}
      message=${message#'PROGRAM: error while loading shared libraries: '}
      [[ ! $message =~ ^[^\ ]*:\ (.*)$ ]] || message=${BASH_REMATCH[1]}
      [[ ! $message =~ ^(.*):\ [^:]*$ ]] || message=${BASH_REMATCH[1]}
      loader_messages[$message]=
      ;;
  esac
}

names=$(printf '%s\n' "${!max_calls[@]}" | LC_ALL=C sort)
# On a terminal, the greeting's write alone.
if [[ $stdout_to == terminal ]]; then names=$writes max_calls[$writes]=1; fi
for name in $names; do
  [[ $never_failed != *" $name "* ]] || continue
  [[ -v errors[$name] ]] || fail "greeter calls $name, whose errors this test does not know: add those its manual page lists"
  list="${errors[$name]} ENOSYS"
  [[ $enosys_only == no ]] || list=ENOSYS
  for ((when = 1; when <= max_calls[$name]; when++)); do
    for errno in $list; do
      injection=$name:error=$errno:when=$when
      # A call that both threads may be making is failed in each order; where
      # no worker ran after all, one run tells. Any other is run in no forced
      # order, and in each order where the fault still reached such a call.
      if [[ -v concurrent_calls[$name:$when] ]]; then
        judge main_first "$injection" "$name"
      else
        judge free "$injection" "$name"
      fi
      if [[ $greeter_shown == alone ]]; then
        record free
      elif [[ -v concurrent_calls[$name:$when] ]]; then
        ordered=$((ordered + 1))
        record main_first
        judge worker_first "$injection" "$name"
        record worker_first
      elif [[ $result == needs_order || $greeter_hit == yes ]]; then
        ordered=$((ordered + 1))
        for order in main_first worker_first; do
          judge "$order" "$injection" "$name"
          record "$order"
        done
      else
        record free
      fi
    done
  done
done

# tally PREFIX RESULT...: "PREFIX: RESULT COUNT ..." for the results given.
tally() {
  printf '%s:' "$1"
  shift
  printf '%s\n' "$@" | sort | uniq -c | awk '{ printf " %s %d", $2, $1 } END { print "" }'
}

printf '%d runs, each with one system call failed:' "$runs"
for result in greeting start_failure lost_write loader shared failed; do printf ' %s %d' "$result" "${count[$result]:-0}"; done
printf '\n%d faults run in each order; %d forced runs, %d of them made again with a longer hold\n' \
  "$ordered" "$forced" "$again"
for name in $(printf '%s\n' "${!by_call[@]}" | LC_ALL=C sort); do
  read -r -a results <<<"${by_call[$name]}"
  tally "$name" "${results[@]}"
done
while read -r order name; do
  read -r -a results <<<"${by_order["$order $name"]}"
  tally "$order $name" "${results[@]}"
done < <(printf '%s\n' "${!by_order[@]}" | LC_ALL=C sort)
for message in "${!loader_messages[@]}"; do printf 'loader: %s\n' "$message"; done | LC_ALL=C sort
for line in "${shared[@]}"; do printf 'as plain C: %s\n' "$line"; done
# strace fails and holds a call by one rule, so these orders cannot be made.
for line in "${unforced[@]}"; do printf 'skipped, not forced: %s\n' "$line"; done
for line in "${failures[@]}"; do printf 'FAIL: %s\n' "$line" >&2; done
[[ ${#failures[@]} -eq 0 ]] || exit 1
printf 'passed: every outcome is documented, or the same as plain C\n'
