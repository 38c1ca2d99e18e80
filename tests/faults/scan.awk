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
#           call came while both threads ran, or no; then yes where the
#           worker waited on a lock before its exit, or no
#   calls   a line "THREAD CALL BOTH" a call, BOTH 1 where both threads ran
#   writer  which thread wrote to standard output first, main or worker,
#           and with which call
# Usage: awk -v what=WHAT -f scan.awk TRACE
NR == 1 { main = $1 }
{
  call = $2
  if (call ~ /^[a-z_0-9]+\(/) sub(/\(.*/, "", call); else call = ""
  thread = $1 == main ? "main" : "worker"
  if (thread == "worker") worker = 1
  both = started && !ended
  if (what == "calls" && call != "") print thread, call, both
  if (both && /\(INJECTED\)/) injected = 1
  if (writer == "" && $2 ~ /^writev?\(1,/) writer = thread " " call
  if (thread == "main" && (call == "clone" || call == "clone3")) started = 1
  if (thread == "main" && started && !join && call == "futex" && /FUTEX_WAIT/) join = NR
  if (thread == "worker" && call == "exit" && !ended) ended = NR
  if (thread == "worker" && !ended && call == "futex" && /FUTEX_WAIT/) blocked = 1
}
END {
  if (what == "facts") {
    if (!worker) order = "alone"
    else if (join && (!ended || join < ended)) order = "main_first"
    else if (ended && !join) order = "worker_first"
    else if (ended) order = "between"
    else order = "none"
    print order, injected ? "yes" : "no", blocked ? "yes" : "no"
  }
  if (what == "writer") print writer
}
