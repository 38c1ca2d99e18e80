#!/usr/bin/env bash
# Signs a release and publishes its Debian packages as an APT repository:
# SHA256SUMS.asc, a detached signature of SHA256SUMS; and apt/, one suite
# "stable" with a component "main" for every architecture, whose InRelease
# and Release.gpg sign its Release. Every signature is made at EPOCH, so
# that one key and one commit give the same bytes. release.sh runs it.
#
# Usage: packaging/sign.sh check KEY EPOCH
#        packaging/sign.sh keyring KEY EPOCH RELEASE_DIR
#        packaging/sign.sh sign KEY EPOCH RELEASE_DIR
#   check    stops, with gpg's reason, unless KEY can sign at EPOCH
#   keyring  writes KEY's public key, for Signed-By, into RELEASE_DIR
#   sign     signs SHA256SUMS and makes the repository in RELEASE_DIR/apt
#   KEY      a secret key of the GnuPG keyring (GNUPGHOME is honoured)
#   EPOCH    the time of every signature and of the repository, in seconds

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

[[ $# -ge 3 ]] || fail "usage: sign.sh check|keyring|sign KEY EPOCH [RELEASE_DIR]"
action=$1 key=$2 epoch=$3
command -v gpg >/dev/null || fail "gpg was not found"
# gpg at the release's time: a key made after it cannot sign. gpg's warning
# that the time is faked is no news here.
# Every signature is written to a file, so only gpg's messages are piped.
gpg_at_release() {
  gpg --batch --quiet --yes --faked-system-time "$epoch!" --local-user "$key" "$@" 2>&1 >/dev/null |
    { grep -v '^gpg: WARNING: running with faked system time' >&2 || true; }
}

case $action in
  check)
    reason=$(printf 'check\n' | gpg_at_release --detach-sign --output /dev/null 2>&1) ||
      fail "the key '$key' cannot sign the release: ${reason:-gpg gave no reason}"
    ;;
  keyring)
    [[ $# -eq 4 ]] || fail "usage: sign.sh keyring KEY EPOCH RELEASE_DIR"
    gpg --batch --export -- "$key" >"$4/greeter-archive-keyring.gpg"
    ;;
  sign)
    [[ $# -eq 4 ]] || fail "usage: sign.sh sign KEY EPOCH RELEASE_DIR"
    command -v apt-ftparchive >/dev/null || fail "apt-ftparchive, from apt-utils, was not found"
    cd "$4"
    gpg_at_release --armor --detach-sign --output SHA256SUMS.asc SHA256SUMS

    suite=apt/dists/stable
    pool=apt/pool/main/g/greeter
    mkdir -p "$pool"
    cp ./*.deb "$pool/"
    architectures=()
    for deb in "$pool"/*.deb; do architectures+=("$(dpkg-deb --field "$deb" Architecture)"); done
    mapfile -t architectures < <(printf '%s\n' "${architectures[@]}" | LC_ALL=C sort -u)
    for architecture in "${architectures[@]}"; do
      mkdir -p "$suite/main/binary-$architecture"
      (cd apt && apt-ftparchive --arch "$architecture" packages pool) >"$suite/main/binary-$architecture/Packages"
      gzip -9n --keep "$suite/main/binary-$architecture/Packages"
    done
    option=APT::FTPArchive::Release
    apt-ftparchive \
      -o "$option::Origin=greeter" -o "$option::Label=greeter" -o "$option::Suite=stable" \
      -o "$option::Codename=stable" -o "$option::Components=main" \
      -o "$option::Architectures=${architectures[*]}" \
      -o "$option::Description=greeter, which has a second thread print a greeting" \
      -o "$option::Date=$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S UTC')" \
      release "$suite" >"$suite/Release.new"
    mv "$suite/Release.new" "$suite/Release"
    gpg_at_release --clearsign --output "$suite/InRelease" "$suite/Release"
    gpg_at_release --armor --detach-sign --output "$suite/Release.gpg" "$suite/Release"
    ;;
  *) fail "no such action '$action': check, keyring or sign" ;;
esac
