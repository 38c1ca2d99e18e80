# shellcheck shell=bash
# Sourced by the test scripts: what they share, beside what every script of
# the project shares (shell/lib.sh). Each exits 0 on a pass,
# 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../shell/lib.sh"

skip() {
  printf 'skipped: %s\n' "$1"
  exit 77
}

# runtime_facts RUNTIME: sets greeting, what greeter prints on RUNTIME, and
# no_reader_status, its status on a pipe without a reader. One line a
# runtime:
#   unix     SIGPIPE ends the program
#   windows  standard output is in text mode, so a newline is written as
#            CR LF, and there is no SIGPIPE: the write just fails
#   javascript  the runtimes of tests/js_runtimes.txt ignore SIGPIPE, so
#            the write fails
runtime_facts() {
  # shellcheck disable=SC2034 # the caller's
  case $1 in
    unix) greeting=$'hello from thread\n' no_reader_status=$((128 + 13)) ;;
    windows) greeting=$'hello from thread\r\n' no_reader_status=0 ;;
    javascript) greeting=$'hello from thread\n' no_reader_status=0 ;;
    *) fail "RUNTIME must be unix, windows or javascript, not '$1'" ;;
  esac
}

# skip_unless_runnable RUNTIME COMMAND...: skips where this kernel refuses the
# program, or its loader (x32, say): this machine cannot run it. Said in the
# shell's words. It runs COMMAND once more, so the tests ask it only of a run
# that went wrong.
skip_unless_runnable() {
  local said
  [[ $1 == unix ]] || return 0
  shift
  said=$("$@" 2>&1 >/dev/null </dev/null) && return
  said=${said#*line } said=${said#*: }
  [[ $said != *"Exec format error"* ]] || skip "this machine cannot run it: $said"
}

# Under load, Wine now and then fails to start a process at all: it exits
# with status 1 before the program has run, printing nothing or only a line
# of its own (about once in 4,000 starts). greeter itself never ends with
# status 1 without saying why on standard error, so such a start can be told
# apart and tried once more.
#
# wine_retry RUNTIME OUT ERR COMMAND...: runs COMMAND, which leaves the
# program's standard output in the file OUT (- where it goes elsewhere) and
# its standard error in ERR, and returns its status; once more, with a note
# on standard error, where Wine failed to start it on RUNTIME windows. Each
# such start is a line of the file that restarts names, where it names one.
wine_retry() {
  local runtime=$1 out=$2 err=$3 status=0
  shift 3
  "$@" || status=$?
  if [[ $runtime == windows && $status == 1 ]] && [[ $out == - || ! -s $out ]] && ! grep -q '^greeter:' "$err"; then
    printf 'note: Wine failed to start the program; starting it once more\n' >&2
    [[ -z ${restarts-} ]] || printf '%s\n' "$err" >>"$restarts"
    status=0
    "$@" || status=$?
  fi
  return "$status"
}
