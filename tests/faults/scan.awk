# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# What a trace of tests/faults.sh's runs shows (strace -f, one call a line,
# each begun by its thread's number; the first line is main's). Both threads
# run from main's call that starts the worker until the worker's exit. The
# variable what is
#   facts   the order: main_first where main waited in the join before the
#           worker's exit, worker_first where the worker had ended before
#           main came to the join, so that main never waited, between where
#           main waited only as the worker was ending, none where neither
#           came, alone where no worker ran; then yes where a failed
#           call came while both threads ran, or no; then what the hold
#           did (below); then yes where the call that the variable fault
#           names, as CALL:ERROR, was failed with that error, or no; then
#           yes where an earlier hold (below) was too short, or no
#   calls   a line "THREAD CALL BOTH" a call, BOTH 1 where both threads ran
#   writer  which thread wrote to standard output first, main or worker,
#           and with which call
# A hold is the last call that strace marks (DELAYED); the variable holds
# lists the calls that hold as CALL:HOW, HOW delay_enter where the call is
# held as it begins, or delay_exit as it returns. What the hold did:
#   gave    the other thread came to where the hold is for (the worker to
#           its exit, main to the join) before the hold ended
#   locked  the other thread was waiting on a futex when the hold ended,
#           which the held thread woke only after it: the hold held both,
#           and no longer hold can give the order
#   short   neither: the other thread had not yet come there
#   none    nothing was held
# An earlier hold is there to let the other thread go as far as it can
# alone: it was too short where, as it ended, that thread had neither ended
# nor was waiting on a futex (where there was one: a worker started, and not
# by a start that the hold failed).
# Usage: awk -v what=WHAT [-v fault=CALL:ERROR] [-v holds='CALL:HOW ...'] -f scan.awk TRACE
BEGIN {
  fault_call = fault; sub(/:.*/, "", fault_call)
  fault_error = fault; sub(/^[^:]*:/, "", fault_error)
  n = split(holds, hold_list, " ")
  for (i = 1; i <= n; i++) { split(hold_list[i], part, ":"); held_how[part[1]] = part[2] }
}
NR == 1 { main = $1 }
{
  call = $2
  if (call ~ /^[a-z_0-9]+\(/) sub(/\(.*/, "", call); else call = ""
  named = call != "" ? call : $2 == "<..." ? $3 : ""
  thread = $1 == main ? "main" : "worker"
  if (thread == "worker") worker = 1
  both = started && !ended
  if (what == "calls" && call != "") print thread, call, both
  if (both && /\(INJECTED\)/) injected = 1
  if (fault != "" && named == fault_call && index($0, "= -1 " fault_error " ") && /\(INJECTED\)/) made = 1
  if (writer == "" && $2 ~ /^writev?\(1,/) writer = thread " " call
  if (thread == "main" && (call == "clone" || call == "clone3")) started = 1
  # A hold held as it returned ends at its thread's next line.
  if (held != "" && !hold_end && thread == held) end_hold()
  if (/\(DELAYED\)$/) {
    if (held != "" && hold_end && !still) raced = 1
    held = thread; hold_end = 0; wakes_after = ""
    alone = !started || /= -1 /
    if (held_how[named] == "delay_enter") end_hold()
  }
  if (hold_end && thread == held && call == "futex" && /FUTEX_WAKE/) wakes_after = wakes_after " " $2
  if (thread == "main" && started && !join && call == "futex" && /FUTEX_WAIT/) join = NR
  if (thread == "worker" && call == "exit" && !ended) ended = NR
  # The futex that each thread is waiting on: a wait that another line came
  # into shows as unfinished until it resumes.
  if (call == "futex" && /FUTEX_WAIT/ && /<unfinished \.\.\.>$/) waiting[thread] = $2
  else if (named == "futex") waiting[thread] = ""
}
# end_hold: the hold ends at this line; what the other thread had reached.
function end_hold(  other) {
  hold_end = NR
  other = held == "main" ? "worker" : "main"
  reached = held == "main" ? ended : join
  waited_on = waiting[other]
  still = alone || waited_on != "" || (other == "worker" && ended)
}
END {
  if (what == "facts") {
    if (!worker) order = "alone"
    else if (join && (!ended || join < ended)) order = "main_first"
    else if (ended && !join) order = "worker_first"
    else if (ended) order = "between"
    else order = "none"
    if (held == "") hold = "none"
    else if (reached) hold = "gave"
    else if (waited_on != "" && index(wakes_after " ", " " waited_on " ")) hold = "locked"
    else hold = "short"
    print order, injected ? "yes" : "no", hold, made ? "yes" : "no", raced ? "yes" : "no"
  }
  if (what == "writer") print writer
}
