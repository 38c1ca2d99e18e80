#!/usr/bin/env bash
# Proves the lines that docs/installing.md gives a Debian user, on a fresh root
# of a Debian release, against a signed release served as a file: URI. It
# installs greeter with apt as written, runs it, shows its manual page and
# purges it; then it shows each refusal: a changed byte in a Packages file or
# in a package, a Signed-By key that did not sign, a changed byte in
# InRelease, a changed byte in any file of the release, and a changed
# SHA256SUMS. Last, apt gives every architecture's package as it is in the
# release. What runs in the root is machine-checks/roots/apt_lines.sh, copied
# into it. Reports in TAP, each case named after the release's root.
#
# Usage: machine-checks/apt_install.sh RELEASE [RELEASE_DIR]
#   RELEASE      the code name of a Debian release, such as bookworm
#   RELEASE_DIR  a release made with --sign; build/release by default
# Needs root, mmdebstrap and gpg, and reaches the release's package mirror.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../shell/make_root.sh
source "$(dirname "$0")/../shell/make_root.sh"

[[ $# -ge 1 && $# -le 2 ]] || fail "usage: apt_install.sh RELEASE [RELEASE_DIR]"
release=$1
checkout=$(cd "$(dirname "$0")/.." && pwd)
published=$(realpath "${2:-$checkout/build/release}")
[[ $EUID -eq 0 ]] || fail "making a root and entering it needs root"
for tool in mmdebstrap gpg; do command -v "$tool" >/dev/null || fail "$tool was not found"; done
[[ -f $published/SHA256SUMS.asc && -f $published/apt/dists/stable/InRelease ]] ||
  fail "$published is not a signed release: make it with packaging/release.sh --sign KEY"

# block N: the Nth indented block of the section "Installing with apt".
block() {
  awk -v n="$1" '/^## / { on = ($0 == "## Installing with apt") } !on { next }
    /^    / { if (!inside) { count++; inside = 1 } if (count == n) print substr($0, 5); next }
    { inside = 0 }' "$checkout/docs/installing.md"
}

new_work
root=$work/root
make_root_reported "$release" "$root" curl gpgv man-db
mkdir -p "$root/srv/greeter" "$root/tmp/greeter"
cp -a "$published/." "$root/srv/greeter/"
block 1 >"$root/tmp/greeter/install.sh"
block 2 >"$root/tmp/greeter/verify.sh"
grep -q '^repo=' "$root/tmp/greeter/install.sh" || fail "the install lines do not start by naming the repository"
# A keyring of a key that signed nothing of the release.
export GNUPGHOME=$work/gnupg
mkdir "$GNUPGHOME"
other=$(bash "$checkout/packaging/release_key.sh" --throwaway 'not the release key <other@greeter.invalid>')
gpg --batch --export "$other" >"$root/tmp/greeter/other-keyring.gpg"
gpgconf --kill all

copy_checks "$root" shell/lib.sh shell/make_root.sh machine-checks/roots/apt_lines.sh
tap_relay "on a fresh $release root" enter_root "$root" bash "$root_checks/machine-checks/roots/apt_lines.sh"
tap_end
