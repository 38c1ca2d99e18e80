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
# ends exactly the same under the same fault: it belongs to the C library.
#
# Usage: faults.sh GREETER PLAIN
# Exits 0 on a pass, 1 on a failure and 77 on a skip.
set -euo pipefail

skip() { printf 'skipped: %s\n' "$1"; exit 77; }
fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

[[ $# -eq 2 ]] || fail "usage: faults.sh GREETER PLAIN"
greeter=$1 plain=$2
greeting=$'hello from thread\n'

command -v strace >/dev/null || skip "strace was not found"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strace -f -qq -o /dev/null true 2>"$work/probe" || skip "strace cannot trace here: $(head -n 1 "$work/probe")"

# The errors that each call's manual page lists. Calls that never return an
# error to the program are not failed: brk returns the old break rather than
# an error, exit and exit_group do not return, and execve fails before greeter
# exists. set_tid_address lists none, so it gets ENOSYS alone. No futex call
# of a run has a time-out, so none of them can time out.
declare -A errors=(
  [access]="EACCES EBADF EFAULT EINVAL EIO ELOOP ENAMETOOLONG ENOENT ENOMEM ENOTDIR EPERM EROFS ETXTBSY"
  [arch_prctl]="EFAULT EINVAL ENODEV EPERM"
  [clone]="EAGAIN EINVAL ENOMEM ENOSPC EPERM EUSERS"
  [clone3]="EACCES EAGAIN EBUSY EEXIST EINVAL ENOMEM ENOSPC EOPNOTSUPP EPERM EUSERS"
  [close]="EBADF EINTR EIO ENOSPC EDQUOT"
  [futex]="EACCES EAGAIN EDEADLK EFAULT EINTR EINVAL ENFILE ENOMEM EPERM ESRCH"
  [getrandom]="EAGAIN EFAULT EINTR EINVAL"
  [ioctl]="EBADF EFAULT EINVAL ENOTTY"
  [madvise]="EACCES EAGAIN EBADF EBUSY EFAULT EINVAL EIO ENOMEM EPERM EHWPOISON"
  [membarrier]="EINVAL EPERM"
  [mmap]="EACCES EAGAIN EBADF EEXIST EINVAL ENFILE ENODEV ENOMEM EOVERFLOW EPERM ETXTBSY"
  [mmap2]="EACCES EAGAIN EBADF EEXIST EINVAL ENFILE ENODEV ENOMEM EOVERFLOW EPERM ETXTBSY"
  [mprotect]="EACCES EINVAL ENOMEM"
  [munmap]="EINVAL ENOMEM"
  [newfstatat]="EACCES EBADF EFAULT EINVAL ELOOP ENAMETOOLONG ENOENT ENOMEM ENOTDIR EOVERFLOW"
  [fstat]="EACCES EBADF EFAULT EINVAL ELOOP ENAMETOOLONG ENOENT ENOMEM ENOTDIR EOVERFLOW"
  [openat]="EACCES EBADF EBUSY EDQUOT EEXIST EFAULT EFBIG EINTR EINVAL EISDIR ELOOP EMFILE ENAMETOOLONG
            ENFILE ENODEV ENOENT ENOMEM ENOSPC ENOTDIR ENXIO EOPNOTSUPP EOVERFLOW EPERM EROFS ETXTBSY EAGAIN"
  [pread64]="EAGAIN EBADF EFAULT EINTR EINVAL EIO EISDIR ENXIO EOVERFLOW ESPIPE"
  [prlimit64]="EFAULT EINVAL EPERM ESRCH"
  [read]="EAGAIN EBADF EFAULT EINTR EINVAL EIO EISDIR"
  [rseq]="EBUSY EFAULT EINVAL EPERM"
  [rt_sigaction]="EFAULT EINVAL"
  [rt_sigprocmask]="EFAULT EINVAL"
  [set_robust_list]="EINVAL"
  [set_thread_area]="EFAULT EINVAL ESRCH"
  [set_tid_address]=""
  [statx]="EACCES EBADF EFAULT EINVAL ELOOP ENAMETOOLONG ENOENT ENOMEM ENOTDIR"
  [ugetrlimit]="EFAULT EINVAL EPERM ESRCH"
  [write]="EAGAIN EBADF EDESTADDRREQ EDQUOT EFAULT EFBIG EINTR EINVAL EIO ENOSPC EPERM EPIPE"
  [writev]="EAGAIN EBADF EDESTADDRREQ EDQUOT EFAULT EFBIG EINTR EINVAL EIO ENOSPC EPERM EPIPE"
)
never_fail=" brk execve exit exit_group "

# run PROGRAM NAME [INJECTION]: runs PROGRAM under strace into $work/NAME.*,
# standard output to a regular file, failing the call that INJECTION names.
run() {
  local program=$1 name=$2 trace=() status=0
  if [[ $# -gt 2 ]]; then trace=(-e "trace=${3%%:*}" -e "inject=$3"); fi
  # In a subshell whose word of a signal that ended the run goes nowhere.
  (timeout 5 strace -f -qq -o "$work/$name.trace" "${trace[@]}" "$program" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null; exit $?) 2>/dev/null || status=$?
  echo "$status" >"$work/$name.status"
  # strace shares the program's standard error; its own lines are not the
  # program's (it may say that a dying process was not tampered with).
  sed -i -e '/^strace: /d' -e "s|$program|PROGRAM|g" "$work/$name.err"
}

# outcome NAME CALL: which of greeter's outcomes the run NAME, in which CALL
# was failed, ended in, or nothing.
outcome() {
  local out err status
  out=$(cat "$work/$1.out"; echo x) err=$(cat "$work/$1.err"; echo x) status=$(<"$work/$1.status")
  out=${out%x} err=${err%x}
  if [[ $status == 0 && $out == "$greeting" && -z $err ]]; then
    echo greeting
  elif [[ $status == 1 && -z $out && $err =~ ^greeter:\ cannot\ start\ the\ worker\ thread:\ [^$'\n']+$'\n'$ ]]; then
    echo start_failure
  elif [[ $status == 0 && -z $out && -z $err && $2 == write* ]]; then
    echo lost_write
  elif [[ $status == 127 && -z $out && -n $err && $err != greeter:* ]]; then
    echo loader
  fi
}

# Every call of every thread in a run without faults. strace counts calls
# per thread, so the Nth call of a name is failed in each thread that makes
# one.
run "$greeter" clean
[[ $(outcome clean none) == greeting ]] || fail "greeter did not print the greeting under strace: $(<"$work/clean.err")"
declare -A calls=()
while read -r thread name; do
  calls[$thread $name]=$((${calls[$thread $name]:-0} + 1))
done < <(sed -n 's/^\([0-9]*\) *\([a-z_0-9]*\)(.*/\1 \2/p' "$work/clean.trace")
declare -A most=()
for key in "${!calls[@]}"; do
  name=${key#* }
  [[ ${most[$name]:-0} -ge ${calls[$key]} ]] || most[$name]=${calls[$key]}
done

declare -A count=()
declare -A loader_messages=() by_call=()
shared=() failures=() runs=0
for name in $(printf '%s\n' "${!most[@]}" | LC_ALL=C sort); do
  [[ $never_fail != *" $name "* ]] || continue
  [[ -v errors[$name] ]] || fail "greeter calls $name, whose errors this test does not know: add those its manual page lists"
  for ((when = 1; when <= most[$name]; when++)); do
    for errno in ${errors[$name]} ENOSYS; do
      injection=$name:error=$errno:when=$when
      runs=$((runs + 1))
      run "$greeter" greeter "$injection"
      result=$(outcome greeter "$name")
      if [[ -z $result ]]; then
        # Not one of greeter's: allowed only where plain C ends the same.
        # Each thread may say the same before the process ends, so the
        # lines are compared, not how often each comes.
        run "$plain" plain "$injection"
        if cmp -s "$work/greeter.out" "$work/plain.out" && cmp -s "$work/greeter.status" "$work/plain.status" &&
          cmp -s <(sort -u "$work/greeter.err") <(sort -u "$work/plain.err"); then
          result=shared
          shared+=("$injection: exit $(<"$work/greeter.status"), $(head -c 100 "$work/greeter.err" | head -n 1)")
        else
          result=failed
          failures+=("$injection: exit $(<"$work/greeter.status"), out '$(head -c 100 "$work/greeter.out")', err '$(head -c 200 "$work/greeter.err")'; plain C: exit $(<"$work/plain.status"), err '$(head -c 200 "$work/plain.err")'")
        fi
      fi
      count[$result]=$((${count[$result]:-0} + 1))
      by_call[$name]+=" $result"
      # What the loader could not do, without the library and the error.
      if [[ $result == loader ]]; then
        loader_messages[$(sed -n '1{s/^PROGRAM: error while loading shared libraries: //;s/^[^ ]*: //;s/: [^:]*$//;p}' \
          "$work/greeter.err")]=
      fi
    done
  done
done

printf '%d runs, each with one system call failed:' "$runs"
for result in greeting start_failure lost_write loader shared failed; do printf ' %s %d' "$result" "${count[$result]:-0}"; done
printf '\n'
for name in $(printf '%s\n' "${!by_call[@]}" | LC_ALL=C sort); do
  printf '%s:' "$name"
  tr ' ' '\n' <<<"${by_call[$name]# }" | sort | uniq -c | awk '{ printf " %s %d", $2, $1 } END { print "" }'
done
printf 'loader: %s\n' "${!loader_messages[@]}" | LC_ALL=C sort
for line in "${shared[@]}"; do printf 'as plain C: %s\n' "$line"; done
for line in "${failures[@]}"; do printf 'FAIL: %s\n' "$line" >&2; done
[[ ${#failures[@]} -eq 0 ]] || exit 1
printf 'passed: every outcome is documented, or the same as plain C\n'
