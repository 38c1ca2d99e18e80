#!/usr/bin/env bash
# Runs greeter alone in a cgroup of its own whose pids.max is 1, so that the
# kernel refuses its worker thread (EAGAIN): greeter must print nothing, say
# exactly its one line and exit 1. The cgroup is made in the pids
# controller's own hierarchy, version 1 or 2, mounted afresh in a mount
# namespace of the test's own, and removed afterwards.
#
# Usage: pids_limit.sh COMMAND...   (greeter, after its emulator if any)
# Exits 0 on a pass, 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 1 ]] || fail "usage: pids_limit.sh COMMAND..."
if [[ ${PIDS_LIMIT_INSIDE-} != yes ]]; then
  [[ $EUID -eq 0 ]] || skip "making a cgroup and mounting its hierarchy needs root"
  # Where the kernel has the controller: hierarchy 0 is the unified one.
  hierarchy=$(awk '$1 == "pids" && $4 == 1 { print $2 }' /proc/cgroups)
  [[ -n $hierarchy ]] || skip "this kernel has no pids controller"
  # Where the mount namespace cannot be made, or its mounts kept from the
  # machine's, nothing here can run the case; any other refusal is a fault.
  if ! said=$(unshare --mount --propagation private true 2>&1); then
    case $said in
      *"Operation not permitted"*)
        skip "making a mount namespace needs CAP_SYS_ADMIN, which root lacks here, as in a container with the default capabilities ($said)"
        ;;
      *"cannot change root filesystem propagation"*)
        skip "/ is no mount point here, as in a plain chroot, so a mount namespace's mounts cannot be kept from the machine's; a root bound onto itself before it is entered lets this run ($said)"
        ;;
      *) fail "no mount namespace could be made: $said" ;;
    esac
  fi
  PIDS_LIMIT_INSIDE=yes PIDS_HIERARCHY=$hierarchy exec unshare --mount --propagation private bash "$0" "$@"
fi

# The cgroup goes, and its hierarchy is unmounted, before the folder.
release() {
  rmdir "$cgroup" 2>/dev/null || true
  umount "$mounted" 2>/dev/null || true
}
new_work release
# The hierarchy is the machine's own: the cgroup's name is this run's alone.
mounted=$work/hierarchy cgroup=$work/hierarchy/greeter-pids-limit-$$
mkdir "$mounted"
# The root of a user namespace may not mount a hierarchy of the machine's
# cgroups, nor may a container whose security profile forbids mounts: mount
# says "permission denied". Any other refusal is a fault.
if [[ $PIDS_HIERARCHY == 0 ]]; then
  mount_hierarchy=(-t cgroup2 cgroup2)
else
  mount_hierarchy=(-t cgroup -o pids cgroup)
fi
if ! said=$(mount "${mount_hierarchy[@]}" "$mounted" 2>&1); then
  said=${said%%$'\n'*}
  [[ $said == *"permission denied"* ]] || fail "the pids controller's hierarchy could not be mounted: $said"
  skip "the kernel refuses root here a mount of the machine's cgroups, as it does the root of a user namespace; the machine's own root may make it (mount: ${said##*: })"
fi
if [[ $PIDS_HIERARCHY == 0 ]]; then
  grep -qw pids "$mounted/cgroup.subtree_control" ||
    skip "the pids controller is not enabled for the unified hierarchy's cgroups (cgroup.subtree_control)"
fi
mkdir "$cgroup"
echo 1 >"$cgroup/pids.max"

status=0
# The shell joins the cgroup and becomes greeter, its one process.
# shellcheck disable=SC2016 # expanded by that shell
sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$cgroup" "$@" >"$work/out" 2>"$work/err" || status=$?
printf 'greeter: cannot start the worker thread: Resource temporarily unavailable\n' >"$work/wanted"
if [[ $status -eq 1 && ! -s $work/out ]] && cmp -s "$work/err" "$work/wanted"; then
  printf "passed: under pids.max 1, greeter exited 1 and said '%s'\n" "$(<"$work/wanted")"
else
  fail "under pids.max 1, greeter exited $status, printed '$(<"$work/out")' and said '$(<"$work/err")'; wanted 1, nothing and '$(<"$work/wanted")'"
fi
