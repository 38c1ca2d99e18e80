#!/usr/bin/env bash
# Proves the README on a fresh machine. Makes a root of a Debian release as
# small as that release's container image, with only the packages that the
# README's Requirements install, clones this checkout's commit into it, and
# runs the README's two commands there as written, then the test command
# again as an ordinary user, in a copy of the clone that the user owns
# (machine-checks/roots/readme.sh, copied into the root). A COMMAND, where
# given, then runs in the clone as root, in the same root. With --places,
# the README's two commands then run in the same root, each time from a
# clone without a build, where people also run them as root: in a plain
# chroot, as root of a user namespace, and in a podman container with the
# default capabilities. The root's mounts live in a mount namespace of
# their own, and the root is removed afterwards. Reports in TAP, each case
# named after the release's root.
#
# Usage: machine-checks/fresh_root.sh [--relay] [--places] RELEASE [COMMAND...]
#   --relay   COMMAND reports in TAP: its cases are this report's own
#   --places  the README's commands in each of those places too
#   RELEASE   the code name of a Debian release, such as bookworm or trixie,
#             or sid, Debian unstable
#   COMMAND   run in the clone after the README's commands, a case of its own
# Needs root and mmdebstrap, and reaches the release's package mirror;
# --places needs podman and crun too.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../shell/make_root.sh
source "$(dirname "$0")/../shell/make_root.sh"

relay=() places=no
while [[ ${1-} == --* ]]; do
  case $1 in
    --relay) relay=(--relay) ;;
    --places) places=yes ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
[[ $# -ge 1 ]] || fail "usage: fresh_root.sh [--relay] [--places] RELEASE [COMMAND...]"
release=$1
shift
[[ $EUID -eq 0 ]] || fail "making a root and entering it needs root"
command -v mmdebstrap >/dev/null || fail "mmdebstrap was not found"
if [[ $places == yes ]] && ! { command -v podman && command -v crun; } >/dev/null; then
  fail "--places needs podman and crun"
fi

checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)

# section TITLE: the lines of the README's section "## TITLE".
section() { awk -v title="## $1" '$0 == title { on = 1; next } /^## / { on = 0 } on' "$checkout/README.md"; }
packages=$(section Requirements | sed -n 's/^ .*apt-get install -y \(.*\)$/\1/p')
[[ -n $packages ]] || fail "the README's Requirements give no apt-get install line"
mapfile -t commands < <(section 'Quick start' | sed -n 's/^    //p')
[[ ${#commands[@]} -eq 2 ]] || fail "the README's Quick start gives ${#commands[@]} commands, not 2"

# Nothing is mounted under the root out here, and its removal never crosses
# into a mount.
new_work
root=$work/root

# shellcheck disable=SC2086 # one package a word
make_root_reported "$release" "$root" $packages
git clone -q "$checkout" "$root/root/greeter"
copy_checks "$root" shell/lib.sh shell/make_root.sh machine-checks/roots/readme.sh
tap_relay "on a fresh $release root" \
  enter_root "$root" bash "$root_checks/machine-checks/roots/readme.sh" "${relay[@]}" "${commands[@]}" "$@"

# in_place WHERE COMMAND...: the README's two commands, run by COMMAND in the
# clone, once its build is gone, as a case named after WHERE.
in_place() {
  rm -rf "$root/root/greeter/build"
  case_shown "on a fresh $release root: the README's commands, $1" "${@:2}" \
    bash -c "cd /root/greeter && ${commands[0]} && ${commands[1]}"
}
if [[ $places == yes ]]; then
  in_place "in a plain chroot, as root" enter_root --chroot "$root"
  in_place "as root of a user namespace (unshare --user --map-root-user)" \
    enter_root "$root" unshare --user --map-root-user
  in_place "as root in a podman container with the default capabilities" \
    bash "$checkout/machine-checks/image/in_podman.sh" "$work/podman" run --rm --network=none --cgroups=disabled --rootfs "$root"
fi
tap_end
