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
# PACKAGE installed, in the new directory ROOT, which trusts the authorities
# that this machine adds and takes its npm's settings (npm_as_host).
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
  # The authorities are in place before ca-certificates, in the root's
  # bootstrap or later, is configured, and so in its bundle.
  if [[ -d $local_authorities ]]; then
    options+=("--setup-hook=mkdir -p \"\$1${local_authorities%/*}\" && cp -a $local_authorities \"\$1${local_authorities%/*}/\"")
  fi
  mmdebstrap --quiet --variant=minbase "${options[@]}" "$release" "$root"
  npm_as_host "$root"
}

# Debian's folder of the authorities that a machine trusts beside Debian's
# own: ca-certificates adds them to the system's bundle.
local_authorities=/usr/local/share/ca-certificates

# npm_as_host ROOT: the root's npm (Debian's, which reads /etc/npmrc) takes
# this machine's registry, certificate file and proxies: from npm's own,
# system-wide settings and the environment, never a user's npmrc, and
# nothing that carries a credential. The certificate file is copied in.
npm_as_host() {
  local root=$1 key value settings=()
  command -v npm >/dev/null || return 0
  while IFS='=' read -r key value; do
    case $value in
      "" | null | undefined) continue ;;
      *://*@*)
        printf "note: npm's %s carries a credential, and the root does not take it\n" "$key"
        continue
        ;;
    esac
    if [[ $key == cafile ]]; then
      [[ -f $value ]] || continue
      mkdir -p "$root/etc/ssl"
      cp "$value" "$root/etc/ssl/npm-cafile.pem"
      value=/etc/ssl/npm-cafile.pem
    fi
    settings+=("$key=$value")
  done < <(cd / && HOME=/nonexistent npm_config_userconfig=/dev/null npm config get registry cafile proxy https-proxy)
  [[ ${#settings[@]} -eq 0 ]] || printf '%s\n' "${settings[@]}" >"$root/etc/npmrc"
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
