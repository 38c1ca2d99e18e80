#!/usr/bin/env bash
# Enters a root that make_root.sh has made and runs COMMAND there as root,
# with a clean environment. It must run in a mount namespace of its own,
# which make_root.sh's enter_root makes: the root is bound onto itself, so
# that it is a mount point in which the tests can make mount namespaces of
# their own, and becomes the namespace's root with pivot_root (in a chroot,
# an ordinary user could make no user namespace). The mounts end with the
# namespace.
#
# Usage: unshare --mount --propagation private bash machine-checks/roots/enter.sh ROOT COMMAND...
#   ROOT     the root's folder
#   COMMAND  run in the root, from /
set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

[[ $# -ge 2 ]] || fail "usage: enter.sh ROOT COMMAND..."
root=$1
shift
[[ -d $root/proc && -d $root/sys && -d $root/dev ]] || fail "$root is not a root"
# In this machine's own namespace the pivot would move everything.
[[ $(readlink /proc/self/ns/mnt) != "$(readlink /proc/1/ns/mnt)" ]] ||
  fail "enter.sh runs in a mount namespace of its own: unshare --mount --propagation private"
mount --bind "$root" "$root"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mkdir "$root/.host"
cd "$root"
pivot_root . .host
cd /
umount --lazy /.host
rmdir /.host
exec /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root CI="${CI-}" "$@"
