#!/usr/bin/env bash
# Enters a root that make_root.sh has made and runs COMMAND there as root,
# with a clean environment. It must run in a mount namespace of its own,
# which make_root.sh's enter_root makes: the root is bound onto itself, so
# that it is a mount point in which the tests can make mount namespaces of
# their own, and becomes the namespace's root with pivot_root (in a chroot,
# an ordinary user could make no user namespace). With --chroot, it enters
# the root as a plain chroot does instead, as people do, where / is no mount
# point. The mounts end with the namespace.
#
# Usage: unshare --mount --propagation private bash shell/roots/enter.sh [--chroot] ROOT COMMAND...
#   ROOT     the root's folder
#   COMMAND  run in the root, from /

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

chroot=no
if [[ ${1-} == --chroot ]]; then chroot=yes && shift; fi
[[ $# -ge 2 ]] || fail "usage: enter.sh [--chroot] ROOT COMMAND..."
root=$1
shift
[[ -d $root/proc && -d $root/sys && -d $root/dev ]] || fail "$root is not a root"
# In this machine's own namespace the pivot would move everything.
[[ $(readlink /proc/self/ns/mnt) != "$(readlink /proc/1/ns/mnt)" ]] ||
  fail "enter.sh runs in a mount namespace of its own: unshare --mount --propagation private"
[[ $chroot == yes ]] || mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
environment=(/usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI="${CI-}")
if [[ $chroot == yes ]]; then exec chroot "$root" "${environment[@]}" "$@"; fi
mkdir "$root/.host"
cd "$root"
pivot_root . .host
cd /
umount --lazy /.host
rmdir /.host
exec "${environment[@]}" "$@"
