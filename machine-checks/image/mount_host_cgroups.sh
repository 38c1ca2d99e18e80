#!/usr/bin/env bash
# Runs COMMAND where /sys/fs/cgroup is as this machine mounts it, or, where
# nothing is mounted there (a root that mounts a sysfs of its own), mounts
# every hierarchy that the kernel has, as /proc/cgroups lists them: each of
# version 1 in a folder named by its controllers, or the unified one alone.
# Run in a mount namespace of its own (unshare --mount --propagation
# private), so that the machine's own mounts stay as they are; the command
# takes this process's id.
#
# Usage: bash machine-checks/image/mount_host_cgroups.sh COMMAND...

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"
[[ $# -gt 0 ]] || fail "usage: mount_host_cgroups.sh COMMAND..."
if ! mountpoint -q /sys/fs/cgroup; then
  mapfile -t hierarchies < <(awk 'NR > 1 && $4 == 1 && $2 != 0 { print $2 }' /proc/cgroups | sort -un)
  if [[ ${#hierarchies[@]} -eq 0 ]]; then
    mount -t cgroup2 cgroup2 /sys/fs/cgroup
  else
    mount -t tmpfs -o mode=755 cgroup /sys/fs/cgroup
    for hierarchy in "${hierarchies[@]}"; do
      controllers=$(awk -v h="$hierarchy" 'NR > 1 && $2 == h { print $1 }' /proc/cgroups | paste -sd,)
      mkdir "/sys/fs/cgroup/$controllers"
      mount -t cgroup -o "$controllers" cgroup "/sys/fs/cgroup/$controllers"
    done
  fi
fi
exec "$@"
