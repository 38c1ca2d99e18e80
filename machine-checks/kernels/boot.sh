#!/usr/bin/env bash
# Boots the machine that kernels/root.sh made for ARCH under qemu-system, in
# software emulation, with what its row of machine-checks/kernels.txt needs,
# until it powers off or its time is up (KERNELS_TIMEOUT seconds, 1800 by
# default). It copies the console to standard output, and takes apart what
# the guest says there: each line of the guest's TAP comes framed as
# "guest-tap: LINE", among the kernel's messages. It leaves in
# build/kernels/ARCH:
#   guest.tap  the guest's TAP, unframed
#   boot       qemu's exit status and the time-out, as boot_status and
#              boot_timeout
#   cpu        after root.sh's line, the CPU seconds that qemu spent on each
#              phase, read from its own process, since the guest's clocks
#              count instructions under icount: "cpu: boot S, table S,
#              valgrind.TOOL S, ..., faults S, total S (qemu's seconds)", the
#              boot up to the guest's first case, the table all its cases
# and removes the kernel, the root and the initramfs, which take some
# hundreds of MiB, however it ends.
#
# Usage: bash machine-checks/kernels/boot.sh ARCH
#   ARCH  a Debian architecture whose root root.sh has made

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source=SCRIPTDIR/machines.sh
source machine-checks/kernels/machines.sh
[[ $# -eq 1 ]] || fail "usage: boot.sh ARCH"
machine_paths "$1"
timeout=${KERNELS_TIMEOUT:-1800}
[[ -s $dir/machine && -s $dir/initrd ]] || fail "$dir has no machine to boot: run machine-checks/kernels/root.sh $1 first"
cases=()
# shellcheck source=/dev/null
source "$dir/machine"
command -v "$qemu" >/dev/null || fail "$qemu was not found"
for tool in timeout getconf; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done

# qemu_options: options, what the row says that the machine needs.
qemu_options() {
  local vmlinux dtb need
  vmlinux=("$dir/kernel/boot/"vmlinu?-*)
  options=(-kernel "${vmlinux[0]}" -initrd "$dir/initrd")
  for need in ${boot_with//,/ }; do
    case $need in
      -) ;;
      dtb:*) dtb=("$dir/kernel/usr/lib/linux-image-"*/"${need#dtb:}") && options+=(-dtb "${dtb[0]}") ;;
      bios:*) options+=(-bios "${need#bios:}") ;;
      # The machine's clock counts the instructions run, not the host's time:
      # a timer that fires only at an exact count (the Raspberry Pi's) is
      # otherwise passed while a loaded host holds the machine back, and
      # the machine then sleeps until the counter comes round again.
      icount) options+=(-icount shift=auto) ;;
      *) fail "'$need' is not a need of a machine" ;;
    esac
  done
  [[ $cpu == - ]] || options+=(-cpu "$cpu")
  [[ $cmdline != - ]] || cmdline=""
  # What the tests do not need, and emulated costs seconds at each boot: the
  # self-tests of the kernel's built-in ciphers and hashes, and a network
  # card, with its firmware's own start.
  options+=(-nic none -append "console=$console panic=-1 quiet cryptomgr.notests $cmdline")
}

# watch_console: copies the console, and the guest's TAP unframed into
# guest.tap; notes qemu's CPU seconds at each start and end of a case of the
# guest, and at the end writes the cpu line. qemu may be gone by the time
# the guest's last line is read: its total is then the last that was seen.
watch_console() {
  local line said name pid="" seen now=0 start=0 sums=() table=0 joined
  : >"$dir/guest.tap"
  while IFS= read -r line; do
    printf '%s\n' "$line"
    line=${line%$'\r'}
    [[ $line == 'guest-tap: '* ]] || continue
    said=${line#guest-tap: }
    printf '%s\n' "$said" >>"$dir/guest.tap"
    [[ -n $pid ]] || read -r pid 2>/dev/null <"$dir/qemu.pid" || continue
    if seen=$(process_cpu_seconds "$pid"); then now=$seen; fi
    tap_parse "$said"
    # shellcheck disable=SC2154 # tap_parse sets them
    case $tap_kind/$said in
      'comment/# start: '*)
        [[ ${#sums[@]} -gt 0 ]] || sums+=("boot $now")
        start=$now
        ;;
      case/*)
        name=${tap_what%% *}
        if [[ " ${cases[*]} " == *" $name "* ]]; then
          table=$(awk -v sum="$table" -v now="$now" -v start="$start" 'BEGIN { printf "%.1f", sum + now - start }')
        else
          sums+=("$name $(awk -v now="$now" -v start="$start" 'BEGIN { printf "%.1f", now - start }')")
        fi
        ;;
    esac
  done
  if [[ ${#sums[@]} -gt 0 ]]; then
    joined=$(printf '%s, ' "${sums[@]:0:1}" "table $table" "${sums[@]:1}" "total $now")
    printf "cpu: %s (qemu's seconds)\n" "${joined%, }" | tee -a "$dir/cpu"
  fi
}

options=()
qemu_options
rm -f "$dir/qemu.pid" "$dir/status" "$dir/boot"
on_exit rm -rf "$dir/kernel" "$root" "$dir/initrd" "$dir/status" "$dir/qemu.pid"
# shellcheck disable=SC2016 # the inner shell's
{
  timeout --foreground --kill-after=10 "$timeout" bash -c 'echo "$$" >"$0" && exec "$@"' "$dir/qemu.pid" \
    "$qemu" -accel tcg -M "$machine" "${options[@]}" -m "$memory" -smp 1 \
    -nographic -no-reboot </dev/null 2>&1 || echo "$?" >"$dir/status"
} | watch_console
boot_status=0
[[ ! -s $dir/status ]] || boot_status=$(<"$dir/status")
# shellcheck disable=SC2034 # verdict.sh's
boot_timeout=$timeout
declare -p boot_status boot_timeout >"$dir/boot"
