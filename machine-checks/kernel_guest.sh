#!/usr/bin/env bash
# The init of a machine that machine-checks/kernels.sh boots: on the
# architecture's own kernel, runs the project's tests of greeter that
# qemu-user cannot run (the table of runs, valgrind's tools, the fault test)
# and says on the console what ran and how it ended, in lines that begin
# "kernels: ". Then it powers the machine off.
#
# /greeter holds the program, the plain-C program, the project's tests/ and
# the plan, which kernels.sh writes: the cases, valgrind's tools and options,
# and the fault test's arguments.
#
# Usage: kernel_guest.sh, as the machine's init (run by /init); it takes no
# arguments.
set -uo pipefail
if [[ ${1-} == --help ]]; then
  sed -n '/^#!/d; /^#/!q; s/^# \{0,1\}//p' "$0"
  exit 0
fi

say() { printf 'kernels: %s\n' "$*"; }

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null || true
mount -t tmpfs tmpfs /tmp
# The terminal case makes a pseudo-terminal.
mkdir -p /dev/pts
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
ln -sf pts/ptmx /dev/ptmx
ln -sf /proc/self/fd /dev/fd
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
# The loader's cache, as libc-bin's trigger makes it on an installed system.
ldconfig
cd /greeter || exit 1
cases=() valgrind_tools=() valgrind_env=() faults_options=()
# shellcheck source=/dev/null
source plan

# On a line of its own: the firmware may have left its escapes on the last.
printf '\n'
say "uname: $(uname -r)"
failed=()
# clock: sets now to the hundredths of a second since boot, in the shell's
# own words: a program started for it costs more, emulated, than a test.
clock() {
  local seconds
  read -r seconds _ </proc/uptime
  now=$((10#${seconds/./}))
}
# check NAME COMMAND...: runs one test. A test that skips here fails: on the
# machine's own kernel each of them has what it needs.
check() {
  local name=$1 status=0 now start took
  shift
  clock
  start=$now
  say "start: $name"
  "$@" </dev/null || status=$?
  clock
  took="$(((now - start) / 100)).$(((now - start) % 100 / 10)) s"
  if [[ $status -eq 0 ]]; then
    say "passed: $name ($took)"
  else
    say "failed: $name (exit $status, $took)"
    failed+=("$name")
  fi
}

for case in "${cases[@]}"; do
  check "$case" bash tests/run_case.sh "$case" unix /greeter/greeter
done
for tool in "${valgrind_tools[@]}"; do
  options_name="${tool}_options[@]"
  check "valgrind.$tool" bash tests/run_case.sh no_arguments unix \
    env "${valgrind_env[@]}" valgrind -q --error-exitcode=99 --tool="$tool" "${!options_name}" /greeter/greeter
done
check faults bash tests/faults.sh "${faults_options[@]}" /greeter/greeter /greeter/plain

if [[ ${#failed[@]} -eq 0 ]]; then say "result: passed"; else say "result: failed: ${failed[*]}"; fi
sync
poweroff -f
