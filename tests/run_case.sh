#!/usr/bin/env bash
# Runs greeter in one of the ways listed below and checks the exact bytes on
# standard output and standard error, and the exit status.
#
# Usage: run_case.sh CASE RUNTIME [--skip=REASON] COMMAND...
#   CASE      one of the cases below
#   RUNTIME   what the program runs on: unix, windows or javascript
#             (tests/lib.sh)
#   COMMAND   what runs greeter, with the emulator in front where there is one
# Exits 0 on a pass, 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 3 ]] || fail "usage: run_case.sh CASE RUNTIME [--skip=REASON] COMMAND..."
case_name=$1 runtime=$2
shift 2
if [[ $1 == --skip=* ]]; then skip "${1#--skip=}"; fi
runtime_facts "$runtime"

# The default thread stack is as large as the stack-size limit, and it cannot
# be mapped under an address-space limit below that. A 32-bit program takes a
# limit beyond 4 GiB for no limit, and a default stack. A page below 2 GiB,
# since MIPS's 32-bit kernel has no limit above 2 GiB - 1.
stack_kib=$((2 * 1024 * 1024 - 4)) address_space_kib=$((1024 * 1024))
cannot_start="greeter: cannot start the worker thread: Resource temporarily unavailable"$'\n'

# Standard output goes to a regular file unless the case says otherwise.
stdout=file args=() limited="" crowded="" alone="" hidden="" as_user=()
expected_out=$greeting expected_err="" expected_status=0
case $case_name in
  no_arguments) ;;
  several_arguments) args=(one two three) ;;
  empty_argument) args=("") ;;
  option_argument) args=(--help -v --) ;;
  # Long, yet inside the 32767 characters of a Windows command line.
  long_argument) args=("$(printf 'x%.0s' {1..20000})") ;;
  stdout_pipe) stdout=pipe ;;
  stdout_terminal)
    script --version 2>/dev/null | grep -q util-linux || skip "script, from util-linux, was not found"
    # A terminal shows each newline as CR LF.
    stdout=terminal expected_out=${greeting%$'\n'}$'\r\n'
    ;;
  stdout_closed) stdout=closed ;;
  stdout_full) stdout=full ;;
  stdout_no_reader) stdout=no_reader expected_status=$no_reader_status ;;
  start_failure)
    expected_out="" expected_status=1 expected_err=$cannot_start
    # Under a JavaScript runtime, COMMAND is a build that can start no
    # worker (before Emscripten 3.1.29 an empty pool that may not grow, from
    # then on no shared memory): no limit is needed.
    if [[ $runtime == unix || $runtime == windows ]]; then
      (ulimit -S -s "$stack_kib") 2>/dev/null || skip "the stack-size limit cannot be raised to 2 GiB here"
      limited=yes
    fi
    ;;
  process_limit | process_limit_crowded)
    # A limit of one process for the user: clone fails with EAGAIN, whatever
    # the thread's stack. Root is not held to it, so root runs a copy of the
    # program as nobody. Crowded, other processes of that user run beside it,
    # as they may on any machine: the verdict must not change.
    limited=processes expected_out="" expected_status=1 expected_err=$cannot_start
    [[ $case_name != *_crowded ]] || crowded=yes
    command -v prlimit >/dev/null || skip "prlimit, from util-linux, was not found"
    if [[ $EUID -eq 0 ]]; then
      command -v setpriv >/dev/null || skip "setpriv, from util-linux, was not found"
      # A library preloaded by the caller (faketime's, under reprotest)
      # cannot reach its root's state as nobody, and would leave its own
      # in /dev/shm at every run.
      as_user=(env -u LD_PRELOAD setpriv --reuid=65534 --regid=65534 --clear-groups) alone=yes
      said=$("${as_user[@]}" true 2>&1) ||
        skip "root cannot become nobody (uid 65534) here, as in a user namespace that maps no such user ($said)"
    fi
    ;;
  missing_library)
    program=${*: -1}
    if [[ $runtime == windows ]]; then
      # The program alone in a folder, without the DLL it imports: the loader
      # fails with STATUS_DLL_NOT_FOUND, whose low byte is 53.
      alone=yes expected_out="" expected_status=53
    else
      # The unwinder that pthread_exit needs, hidden in a mount namespace of
      # its own: the loader must refuse to start the program at all.
      hidden=$(ldd "$program" | sed -n 's/^[[:space:]]*libgcc_s\.so\.1 => \(\/.*\) (0x.*$/\1/p')
      [[ -n $hidden ]] || fail "$program does not load libgcc_s.so.1 at start-up"
      command -v mount >/dev/null || skip "mount, from the package mount, was not found"
      if unshare -m true 2>/dev/null; then
        unshare=(unshare -m)
      elif unshare -rm true 2>/dev/null; then
        unshare=(unshare -rm)
      else
        skip "no private mount namespace can be made here ($(unshare -m true 2>&1))"
      fi
      expected_out="" expected_status=127
      expected_err="$program: error while loading shared libraries: $hidden: file too short"$'\n'
    fi
    ;;
  *) fail "unknown case '$case_name'" ;;
esac

crowd=()
stop_crowd() { [[ ${#crowd[@]} -eq 0 ]] || kill "${crowd[@]}" 2>/dev/null || true; }
new_work stop_crowd

# run COMMAND...: runs the program as the case says. A wrapper around it
# writes what it says itself (a shell's warning about the locale, say) to
# $work/wrapper, and hands the program the case's standard error on fd 3.
run() {
  if [[ $limited == processes ]]; then
    # The limit is lowered once the user is switched: the kernel refuses the
    # execve after a switch into a user already at its limit.
    (exec "${as_user[@]}" prlimit --nproc=1: "$@" 2>&3 3>&-) 3>&2 2>>"$work/wrapper"
  elif [[ -n $limited ]]; then
    (ulimit -S -s "$stack_kib" && ulimit -S -v "$address_space_kib" && exec "$@" 2>&3 3>&-) 3>&2 2>>"$work/wrapper"
  elif [[ -n $hidden ]]; then
    : >"$work/empty"
    # shellcheck disable=SC2016 # expanded by the inner shell
    "${unshare[@]}" bash -c 'mount --bind "$1" "$2" && shift 2 && exec "$@" 2>&3 3>&-' hide \
      "$work/empty" "$hidden" "$@" 3>&2 2>>"$work/wrapper"
  else
    "$@"
  fi
}

if [[ -n $alone ]]; then
  mkdir "$work/alone"
  chmod go+rx "$work" "$work/alone"
  cp "${@: -1}" "$work/alone/"
  set -- "${@:1:$#-1}" "$work/alone/$(basename "${@: -1}")"
fi
runs_it=("$@")

# Two processes of the user, each running as that user before the program
# starts: each says so on the FIFO once it is.
if [[ -n $crowded ]]; then
  mkfifo -m 666 "$work/crowd"
  exec {up}<>"$work/crowd"
  for _ in 1 2; do
    # shellcheck disable=SC2016 # expanded by the inner shell
    "${as_user[@]}" bash -c 'echo up >"$1" && exec sleep 300' crowd "$work/crowd" 2>>"$work/wrapper" &
    crowd+=($!)
  done
  for _ in 1 2; do read -r -t 60 -u "$up" _ || fail "the processes beside the program did not start"; done
  exec {up}<&-
fi

# attempt COMMAND...: runs the program once as the case says, and returns its
# status.
attempt() {
  local status=0
  case $stdout in
    file) run "$@" "${args[@]}" >"$work/out" 2>"$work/err" || status=$? ;;
    pipe)
      set +e
      run "$@" "${args[@]}" 2>"$work/err" | cat >"$work/out"
      status=${PIPESTATUS[0]}
      set -e
      ;;
    terminal)
      # util-linux's script runs the program on a pseudo-terminal of its own,
      # copies what the terminal shows, and ends with the program's status.
      # Through /bin/sh: bash would warn there of a locale that is missing.
      {
        printf '%q ' exec "$@" "${args[@]}"
        printf '2>%q\n' "$work/err"
      } >"$work/inner"
      SHELL=/bin/sh script -qec "/bin/sh $(printf '%q' "$work/inner")" /dev/null </dev/null >"$work/out" || status=$?
      ;;
    closed) run "$@" "${args[@]}" >&- 2>"$work/err" || status=$? ;;
    full) run "$@" "${args[@]}" >/dev/full 2>"$work/err" || status=$? ;;
    no_reader)
      # A pipe whose only reader has closed before the program writes. The
      # FIFO is opened for reading and writing on purpose.
      rm -f "$work/fifo"
      mkfifo "$work/fifo"
      # shellcheck disable=SC2094
      exec {reader}<>"$work/fifo" {writer}>"$work/fifo" {reader}<&-
      run "$@" "${args[@]}" >&"$writer" 2>"$work/err" {writer}>&- || status=$?
      exec {writer}>&-
      ;;
  esac
  return "$status"
}

status=0
wine_retry "$runtime" "$work/out" "$work/err" attempt "$@" || status=$?

# A run that went wrong may be one that this machine cannot make at all: it
# is asked only then, since asking costs a run.
# check WHAT EXPECTED FILE: FILE holds exactly the bytes EXPECTED.
check() {
  printf '%s' "$2" >"$work/expected"
  if ! cmp -s "$work/expected" "$3"; then
    skip_unless_runnable "$runtime" "${runs_it[@]}"
    printf 'FAIL: %s differs\n--- expected\n' "$1" >&2
    od -c "$work/expected" | head -n 20 >&2
    printf -- '--- got\n' >&2
    od -c "$3" | head -n 20 >&2
    exit 1
  fi
}

if [[ $status -ne $expected_status ]]; then
  skip_unless_runnable "$runtime" "${runs_it[@]}"
  cat "$work/err" >&2
  if [[ -s $work/wrapper ]]; then
    printf 'What the wrapper said:\n' >&2
    cat "$work/wrapper" >&2
  fi
  fail "exit status $status, expected $expected_status"
fi
check "standard error" "$expected_err" "$work/err"
if [[ $stdout == file || $stdout == pipe || $stdout == terminal ]]; then
  check "standard output" "$expected_out" "$work/out"
fi
printf 'passed: %s\n' "$case_name"
