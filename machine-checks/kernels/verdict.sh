#!/usr/bin/env bash
# The verdict of machines that kernels/root.sh and kernels/boot.sh have run,
# from what they left in build/kernels, in TAP version 13 on standard output:
# for each machine,
#   ARCH: root       greeter built, the root and its initramfs made
#   ARCH: boot       the machine booted, its guest started its tests and it
#                    powered off in time; otherwise the reason and the
#                    console's last lines, as diagnostics
#   ARCH: CASE       each of the guest's cases as the guest reported it, its
#                    output as diagnostics; a guest's report that stops or
#                    misses its plan fails a case of its own (tap_relay), and
#                    so does each case of the plan that it never reported
#   ARCH: valgrind   skipped, where Debian has no valgrind for ARCH
# and the CPU seconds of each phase as diagnostics. A machine that the host
# runs on its own kernel is one case, skipped. Exits non-zero on any failed
# case. kernels.sh sources it for machine_verdict, and reports alike.
#
# Usage: bash machine-checks/kernels/verdict.sh ARCH...
#   ARCH  a Debian architecture of machine-checks/kernels.txt, or amd64

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# shellcheck source=SCRIPTDIR/machines.sh
source "$(dirname "${BASH_SOURCE[0]}")/machines.sh"

# The console's lines that a failure shows.
console_tail=40

# log_tail: the end of the machine's log, where something went wrong there,
# with each FAIL line of the units first.
log_tail() {
  [[ -s $log ]] || {
    diag "$log is missing"
    return 0
  }
  local said
  said=$(grep -a '^FAIL: ' "$log" | tail -n 5) || true
  if [[ -n $said ]]; then diag "$said"; fi
  diag "${log#"${top%/build/kernels}/"}, last lines:" "$(tail -n "$console_tail" "$log" | tr -d '\r')"
}

# machine_verdict ARCH: ARCH's cases.
machine_verdict() {
  # shellcheck disable=SC2034 # machine_paths sets root too
  local arch=$1 dir log root name
  if own_kernel "$arch"; then
    case_skipped "$arch" "the host runs it on its own kernel, in the workflows"
    return 0
  fi
  machine_paths "$arch"
  if [[ ! -s $dir/machine ]]; then
    case_failed "$arch: root"
    log_tail
    return 0
  fi
  local triplet release cases=() tools=() faults_options=() boot_status boot_timeout
  # shellcheck source=/dev/null
  source "$dir/machine"
  case_passed "$arch: root"
  diag "$arch: $triplet from Debian $release; $(head -n 1 "$dir/cpu")"
  # The guest's cases, as the plan has them.
  local planned=("${cases[@]}") tool
  for tool in "${tools[@]}"; do planned+=("valgrind.$tool"); done
  planned+=(faults)
  if [[ ! -s $dir/boot ]]; then
    case_failed "$arch: boot"
    diag "the machine was not booted"
    log_tail
    for name in "${planned[@]}"; do case_failed "$arch: $name"; done
    return 0
  fi
  # shellcheck source=/dev/null
  source "$dir/boot"

  local why="" uname started
  if [[ $boot_status -eq 124 || $boot_status -eq 137 ]]; then
    why="no end within $boot_timeout s (KERNELS_TIMEOUT)"
  elif [[ ! -s $dir/guest.tap ]]; then
    why="the guest did not start its tests (qemu's exit status $boot_status)"
  elif [[ $boot_status -ne 0 ]]; then
    why="qemu's exit status $boot_status"
  fi
  if [[ -n $why ]]; then
    case_failed "$arch: boot"
    diag "$why"
    log_tail
  else
    uname=$(sed -n 's/^# kernel: //p' "$dir/guest.tap" | head -n 1)
    case_passed "$arch: boot"
    diag "$arch: kernel $uname; ${#cases[@]} cases, valgrind ${tools[*]:-none}, faults ${faults_options[*]:-in full}"
  fi
  if [[ $(wc -l <"$dir/cpu") -gt 1 ]]; then diag "$arch: $(tail -n +2 "$dir/cpu")"; fi
  # The guest's report, whose cases are ARCH's.
  tap_relayed=()
  if [[ -s $dir/guest.tap ]]; then tap_relay --saved "$arch" cat "$dir/guest.tap"; fi
  # What the guest planned and never reported fails too: the last that it
  # started, if unreported, did not end.
  started=$(sed -n 's/^# start: //p' "$dir/guest.tap" 2>/dev/null | tail -n 1)
  for name in "${planned[@]}"; do
    [[ " ${tap_relayed[*]} " != *" $name "* ]] || continue
    case_failed "$arch: $name"
    if [[ $name == "$started" ]]; then diag "it did not end: the machine stopped during it"; fi
  done
  [[ ${#tools[@]} -gt 0 ]] || case_skipped "$arch: valgrind" "Debian $release has no valgrind for $arch"
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  set -euo pipefail
  tap_start
  [[ $# -gt 0 ]] || fail "usage: verdict.sh ARCH..."
  for arch in "$@"; do machine_verdict "$arch"; done
  tap_end
fi
