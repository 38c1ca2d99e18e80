#!/usr/bin/env bash
# Boots Debian's own kernel of each machine of machine-checks/kernels.txt under
# qemu-system, in software emulation, with a small root made from Debian's
# packages of that architecture and greeter built for its target, and runs
# there the tests that qemu-user cannot: the table of runs with the start
# failure and the missing library, memcheck, helgrind and drd where Debian
# has valgrind for the architecture, and the fault test. The machines run in
# parallel, as many as there are cores, each with a time-out
# (KERNELS_TIMEOUT seconds, 1800 by default).
#
# Reports in TAP version 13 on standard output (kernels/verdict.sh says its
# cases: "ARCH: root", "ARCH: boot", and "ARCH: CASE" for each of the
# guest's cases), with the CPU seconds of each phase as diagnostics, and
# exits non-zero on any failed case. Each machine's log,
# build/kernels/ARCH.log, has what its build, its root and its console said.
#
# Usage: bash machine-checks/kernels.sh [ARCH...]
#   ARCH  a Debian architecture of machine-checks/kernels.txt. Without one, all
#         of them; amd64 runs on the host's own kernel, in the workflows, and
#         is skipped.
# Each step alone, for one machine:
#   bash machine-checks/kernels/root.sh ARCH     makes its root, without qemu
#   bash machine-checks/kernels/boot.sh ARCH     boots it
#   bash machine-checks/kernels/verdict.sh ARCH  reports what it did

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source shell/lib.sh
tap_start
# shellcheck source=SCRIPTDIR/kernels/machines.sh
source machine-checks/kernels/machines.sh
# shellcheck source=SCRIPTDIR/kernels/verdict.sh
source machine-checks/kernels/verdict.sh
read_machines
architectures=("$@")
[[ $# -gt 0 ]] || architectures=("${machine_order[@]}")

command -v timeout >/dev/null || fail "timeout was not found"
# A machine that kernels.txt lacks stops the check before any starts.
for arch in "${architectures[@]}"; do own_kernel "$arch" || machine_fields "$arch"; done

# run_machine ARCH: makes ARCH's root and boots it, with what each says in
# its log. Each machine runs in a process group of its own, which the
# check's exit ends, qemu and all.
run_machine() {
  # shellcheck disable=SC2034 # machine_paths sets root too
  local dir log root
  machine_paths "$1"
  rm -rf "$dir" "$log"
  bash machine-checks/kernels/root.sh "$1" >>"$log" 2>&1 || return 0
  bash machine-checks/kernels/boot.sh "$1" >>"$log" 2>&1 || true
}

mkdir -p "$top"
for arch in "${architectures[@]}"; do
  ! own_kernel "$arch" || continue
  while [[ $(jobs -rp | wc -l) -ge $(nproc) ]]; do wait -n || true; done
  in_group run_machine "$arch"
done
wait
for arch in "${architectures[@]}"; do machine_verdict "$arch"; done
tap_end
