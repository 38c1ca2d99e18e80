#!/usr/bin/env bash
# Runs podman as the checks run it, with its store in DIR, and, made there
# on first use, a containers.conf of the checks' own: open files and
# processes limited within this machine's own limits, no events log, and
# crun without cgroups (podman_crun.sh, copied beside it), since the cgroup
# that podman gives a Pod's containers would have crun raise its limit of
# locked memory for a device filter, which root without CAP_SYS_RESOURCE
# cannot. podman refuses a machine whose cgroups are hybrid: it runs where
# /sys/fs/cgroup is the unified hierarchy alone, in a mount namespace of its
# own.
#
# Usage: bash machine-checks/image/in_podman.sh DIR PODMAN_ARG...

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$here/../../shell/lib.sh"
[[ $# -ge 2 ]] || fail "usage: in_podman.sh DIR PODMAN_ARG..."
mkdir -p "$1"
dir=$(cd "$1" && pwd)
shift
if [[ ! -f $dir/containers.conf ]]; then
  cp "$here/podman_crun.sh" "$dir/crun"
  chmod +x "$dir/crun"
  printf '%s\n' '[containers]' 'default_ulimits = ["nofile=1024:1024", "nproc=4096:4096"]' '[engine]' \
    'events_logger = "none"' 'cgroup_manager = "cgroupfs"' 'runtime = "crun"' '[engine.runtimes]' \
    "crun = [\"$dir/crun\"]" >"$dir/containers.conf"
fi
CONTAINERS_CONF=$dir/containers.conf exec unshare --mount --propagation private bash "$here/mount_unified_cgroups.sh" \
  podman --root="$dir/root" --runroot="$dir/run" --storage-driver=vfs "$@"
