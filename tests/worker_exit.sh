#!/usr/bin/env bash
# Checks that greeter's worker ends itself with pthread_exit(NULL), and that
# main does not call it: the program imports pthread_exit from its threads
# library, and a run with tests/fixtures/exit_record.c loaded in front of
# that library records exactly one call, with NULL, made by another thread
# than the first. The run prints exactly the greeting, and exits 0.
#
# Usage: worker_exit.sh OBJDUMP HOW RECORDER RUNTIME COMMAND...
#   HOW       how the recorder is loaded: preload (LD_PRELOAD), qemu
#             (LD_PRELOAD set by qemu-user for the program alone), or
#             dll:REAL (Windows: the recorder stands in for
#             libwinpthread-1.dll beside the program, REAL beside it as
#             winpthread-real.dll)
#   RECORDER  the recorder, built for the target
#   RUNTIME   unix or windows (tests/lib.sh)
#   COMMAND   what runs greeter, with the emulator in front where there is one

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 5 ]] || fail "usage: worker_exit.sh OBJDUMP HOW RECORDER RUNTIME COMMAND..."
objdump=$1 how=$2 recorder=$3 runtime=$4
shift 4
runtime_facts "$runtime"
program=${*: -1}
# The run is made from the work folder.
if [[ $program != /* ]]; then
  program=$PWD/$program
  set -- "${@:1:$#-1}" "$program"
fi
new_work

# The import, read from the file: an undefined dynamic symbol of ELF, or a
# name in the PE import table under the DLL, after its hint (decimal in
# Debian 12's objdump, hexadecimal in 13's).
if [[ $how == dll:* ]]; then
  imports=$("$objdump" -p "$program" |
    awk '/DLL Name:/ { dll = $3; next } /^[[:space:]]*$/ { dll = "" } dll == "libwinpthread-1.dll" && $NF ~ /^[a-z_]+$/ && $(NF - 1) ~ /^[0-9a-f]+$/ { print $NF }')
  grep -qx pthread_exit <<<"$imports" ||
    fail "$program imports no pthread_exit from libwinpthread-1.dll; it imports: $(tr '\n' ' ' <<<"$imports")"
else
  "$objdump" -T "$program" | grep -Eq '[*]UND[*].* pthread_exit$' ||
    fail "$program does not import pthread_exit (objdump -T lists no undefined pthread_exit)"
fi

# The recorder goes where its path needs no quoting: LD_PRELOAD splits at
# blanks and colons, and qemu's variables at commas.
loader_env=()
case $how in
  preload | qemu)
    [[ $work != *[[:space:]:,]* ]] || skip "the temporary folder $work holds a blank, colon or comma, which LD_PRELOAD cannot name"
    cp "$recorder" "$work/exit_record.so"
    if [[ $how == preload ]]; then
      loader_env=("LD_PRELOAD=$work/exit_record.so")
    else
      loader_env=("QEMU_SET_ENV=LD_PRELOAD=$work/exit_record.so")
    fi
    ;;
  dll:*)
    mkdir "$work/alone"
    cp "$program" "$work/alone/"
    cp "$recorder" "$work/alone/libwinpthread-1.dll"
    cp "${how#dll:}" "$work/alone/winpthread-real.dll"
    set -- "${@:1:$#-1}" "$work/alone/${program##*/}"
    ;;
  *) fail "HOW must be preload, qemu or dll:REAL, not '$how'" ;;
esac

# attempt: one run, from the work folder, which the record's name is
# relative to (a Windows program takes a Unix path for one of its current
# drive's).
attempt() {
  rm -f "$work/record"
  (cd "$work" && exec env "${loader_env[@]}" GREETER_EXIT_RECORD=record "$@" >"$work/out" 2>"$work/err")
}
status=0
wine_retry "$runtime" "$work/out" "$work/err" attempt "$@" || status=$?

if [[ $status -ne 0 ]]; then
  skip_unless_runnable "$runtime" "$@"
  cat "$work/err" >&2
  fail "exit status $status, expected 0"
fi
[[ ! -s $work/err ]] || fail "standard error is not empty: $(head -c 500 "$work/err")"
printf '%s' "$greeting" >"$work/expected"
cmp -s "$work/expected" "$work/out" || fail "standard output is not the greeting: $(od -c "$work/out" | head -n 5)"
[[ -e $work/record ]] || fail "no pthread_exit was called: the worker returned, or ended in another way"
record=$(<"$work/record")
case $record in
  'NULL other') ;;
  *main*other* | *other*main*) fail "main called pthread_exit too: the record reads: ${record//$'\n'/; }" ;;
  'NULL main') fail "pthread_exit(NULL) was called by main, not by the worker" ;;
  *$'\n'*) fail "pthread_exit was called more than once: the record reads: ${record//$'\n'/; }" ;;
  'value other') fail "the worker called pthread_exit with an argument other than NULL" ;;
  *) fail "the record of pthread_exit reads: ${record//$'\n'/; }" ;;
esac
printf 'passed: the worker, and it alone, called pthread_exit(NULL)\n'
