# shellcheck shell=bash
# Sourced by the scripts that try greeter on a fresh machine: a root of a
# Debian release as small as its container image, entered in a mount
# namespace of its own; and the TAP report of a check run there. Needs root
# and mmdebstrap to make a root.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

make_root_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# root_hook SCRIPT: an mmdebstrap hook that runs shell/roots/SCRIPT
# on the root, which mmdebstrap passes as $1.
# shellcheck disable=SC2016 # expanded by mmdebstrap's shell
root_hook() { printf 'bash %q "$1"' "$make_root_dir/roots/$1"; }

# What every throwaway root installs with, from its bootstrap on: dpkg
# writes without a sync for each file (a root that a crash cuts short is
# made again, not mended), and man-db's trigger is off (shell/roots/quiet_man_db.sh).
# Both stay in the root, for its own apt-get.
root_install_options=(--dpkgopt=force-unsafe-io "--essential-hook=$(root_hook quiet_man_db.sh)")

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
  # This machine's authorities, which the root then trusts too.
  options+=("--setup-hook=$(root_hook local_authorities.sh)")
  mmdebstrap --quiet --variant=minbase "${options[@]}" "$release" "$root"
  npm_as_host "$root"
}

# make_root_reported RELEASE ROOT [PACKAGE...]: make_root in a TAP report,
# its output as diagnostics; the report stops where it fails.
make_root_reported() {
  local said
  said=$(make_root "$@" 2>&1) || {
    diag "$said"
    fail "no $1 root could be made"
  }
  diag "$said"
}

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

# The folder of the root that copy_checks copies the checkout's files into.
root_checks=/usr/local/libexec/greeter-checks

# copy_checks ROOT FILE...: copies each FILE, a path in the checkout, to
# root_checks/FILE in ROOT, where a script finds shell/lib.sh as it does in
# the checkout.
copy_checks() {
  local root=$1 file
  shift
  for file in "$@"; do
    mkdir -p "$root$root_checks/${file%/*}"
    cp "$make_root_dir/../$file" "$root$root_checks/$file"
  done
}

# enter_root ROOT COMMAND...: runs COMMAND as root in ROOT, with a clean
# environment, in a mount namespace of its own (shell/roots/enter.sh).
enter_root() { unshare --mount --propagation private bash "$make_root_dir/roots/enter.sh" "$@"; }
