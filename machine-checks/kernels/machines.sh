# shellcheck shell=bash
# Sourced by machine-checks/kernels.sh and its units: the machines of
# machine-checks/kernels.txt, each with its glibc target of targets.txt, and
# where each machine's files are:
#   build/kernels/ARCH.log      what building, making the root and the
#                               machine's console said
#   build/kernels/ARCH/machine  the machine's facts, as root.sh resolved them,
#                               for boot.sh and verdict.sh
#   build/kernels/ARCH/         its kernel, root and initramfs until it has run;
#                               after, what boot.sh saw (boot, cpu, guest.tap)

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# Once, though several of the units source it.
[[ -z ${machines_sourced-} ]] || return 0
machines_sourced=yes
# shellcheck source=SCRIPTDIR/../../shell/tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../shell/tables.sh"

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/kernels

# machine_paths ARCH: sets dir, log and root, the files of ARCH's machine.
machine_paths() {
  # shellcheck disable=SC2034 # the caller's
  dir=$top/$1 log=$top/$1.log root=$top/$1/root
}

# read_machines: fills machine_order with the architectures as kernels.txt
# orders them, and triplet_of with each one's target. Each machine is the
# glibc target of its architecture, and each target whose runs say kernel
# has a machine.
declare -A triplet_of=()
machine_order=()
read_machines() {
  local target arch
  machine_order=("${kernel_order[@]}")
  for target in "${target_order[@]}"; do
    if [[ ${target_libc[$target]} == glibc && " ${target_runs[$target]} " == *" kernel "* ]]; then
      [[ -v kernel_release[${target_arch[$target]}] ]] ||
        fail "targets.txt runs $target on its kernel, which machine-checks/kernels.txt lacks"
      triplet_of[${target_arch[$target]}]=$target
    fi
  done
  for arch in "${machine_order[@]}"; do
    [[ -v triplet_of[$arch] ]] ||
      fail "machine-checks/kernels.txt boots $arch, whose glibc target in targets.txt does not run on its kernel"
  done
}

# machine_fields ARCH: sets the fields of ARCH's row of kernels.txt, each
# under its column's name (valgrind_needs is the valgrind column), and
# triplet.
# shellcheck disable=SC2154 # the columns, as shell/tables.sh loads them
machine_fields() {
  [[ -v kernel_release[$1] ]] || fail "'$1' is not an architecture of machine-checks/kernels.txt"
  # shellcheck disable=SC2034 # the caller's
  release=${kernel_release[$1]} kernel=${kernel_kernel[$1]} qemu=${kernel_qemu[$1]} machine=${kernel_machine[$1]}
  # shellcheck disable=SC2034
  cpu=${kernel_cpu[$1]} console=${kernel_console[$1]} memory=${kernel_memory[$1]} faults=${kernel_faults[$1]}
  # shellcheck disable=SC2034
  valgrind_needs=${kernel_valgrind[$1]} boot_with=${kernel_boot_with[$1]} cmdline=${kernel_cmdline[$1]}
  # shellcheck disable=SC2034
  triplet=${triplet_of[$1]}
  [[ -v release_codename[$release] ]] ||
    fail "machine-checks/kernels.txt takes $1 from '$release', no release of releases.txt"
}

# own_kernel ARCH: whether the host runs ARCH's programs on its own kernel,
# in the workflows, so that no machine is booted for it.
own_kernel() { [[ $1 == "$(host_arch)" ]]; }

# process_cpu_seconds PID: the CPU seconds, user and system, that process
# PID and the children that it waited for have spent.
process_cpu_seconds() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  awk -v hz="$(getconf CLK_TCK)" -v ticks="${fields[*]:11:4}" \
    'BEGIN { split(ticks, t, " "); printf "%.1f", (t[1] + t[2] + t[3] + t[4]) / hz }'
}
