# shellcheck shell=bash
# Sourced by the scripts that try greeter on a fresh machine: a root of a
# Debian release as small as its container image, entered in a mount
# namespace of its own. Needs root and mmdebstrap.

# What every throwaway root installs with, from its bootstrap on: dpkg
# writes without a sync for each file (a root that a crash cuts short is
# made again, not mended), and man-db's trigger is off, so that no install
# rebuilds its database; man still finds an installed page without it.
# Both stay in the root, for its own apt-get.
# shellcheck disable=SC2016 # expanded by mmdebstrap's hook
root_install_options=(--dpkgopt=force-unsafe-io
  '--essential-hook=echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections')

# make_root RELEASE ROOT [PACKAGE...]: makes a minimal root of RELEASE, with
# PACKAGE installed, in the new directory ROOT.
make_root() {
  local release=$1 root=$2
  shift 2
  local include=("$@") options=("${root_install_options[@]}")
  # The mirror's unstable is a snapshot, and its Release file is past the
  # Valid-Until date that unstable's carry, so apt would refuse it as
  # expired. The releases carry no such date and stay checked. The option
  # stays in the root, for its own apt-get.
  if [[ $release == sid ]]; then options+=('--aptopt=Acquire::Check-Valid-Until "false"'); fi
  printf 'Making a %s root with %s\n' "$release" "${include[*]:-nothing more}"
  local joined
  if [[ ${#include[@]} -gt 0 ]]; then printf -v joined '%s,' "${include[@]}" && options+=("--include=${joined%,}"); fi
  mmdebstrap --quiet --variant=minbase "${options[@]}" "$release" "$root"
}

# in_root ROOT SCRIPT [ARG...]: runs bash -c SCRIPT with ARG as root in ROOT,
# with a clean environment. The root is bound onto itself, so that it is a
# mount point in which the tests can make mount namespaces of their own, and
# becomes the namespace's root with pivot_root: in a chroot, an ordinary user
# could make no user namespace.
in_root() {
  local root=$1
  shift
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare --mount --propagation private bash -c '
    set -euo pipefail
    root=$1
    shift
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
      HOME=/root CI="${CI-}" bash -c "$@"' enter "$root" "$@"
}
