#!/usr/bin/env bash
# Debian's installation tester on a package: piuparts installs it into a
# minimal root of this machine's Debian release, removes and purges it, and
# checks that nothing is left behind. Each release's piuparts takes a base of
# its own release, since it knows that release's files. Reports in TAP.
#
# Usage: machine-checks/piuparts.sh DEB
# Needs root, piuparts and mmdebstrap, and reaches the release's mirror.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$(dirname "$0")/../shell/tables.sh"
# shellcheck source=SCRIPTDIR/../shell/make_root.sh
source "$(dirname "$0")/../shell/make_root.sh"

[[ $# -eq 1 ]] || fail "usage: piuparts.sh DEB"
deb=$(realpath "$1")
[[ $EUID -eq 0 ]] || fail "piuparts needs root"
for tool in piuparts mmdebstrap; do command -v "$tool" >/dev/null || fail "$tool was not found"; done
release=${release_codename[$(this_release)]}

new_work
# The base installs as every root does; no eatmydata, a preload, runs the
# package's own scripts.
said=$(mmdebstrap --quiet --variant=minbase "${root_install_options[@]}" "$release" "$work/base.tar.gz" 2>&1) || {
  diag "$said"
  fail "no $release base could be made"
}
what="piuparts on ${deb##*/}, with a $release base"
if piuparts --no-eatmydata --basetgz="$work/base.tar.gz" --distribution="$release" "$deb" >"$work/log" 2>&1; then
  diag "$(grep -E 'INFO: (PASS|Package purged)' "$work/log" || true)"
  case_passed "$what"
else
  diag "$(cat "$work/log")"
  case_failed "$what"
fi
tap_end
