#!/usr/bin/env bash
# Makes a release key, an Ed25519 key that signs, in the GnuPG home
# (GNUPGHOME is honoured), and prints its fingerprint. gpg signs nothing
# dated before its key, so the key is dated at the release's time
# (SOURCE_DATE_EPOCH, or the release date in CMakeLists.txt): it signs this
# release and every later one. It expires after 3 years, and gpg asks for its
# passphrase.
#
# Usage: packaging/release_key.sh [--throwaway] [NAME]
#   --throwaway  a key for one run of the checks: no passphrase, no expiry,
#                in GNUPGHOME, which must be a new directory of the caller's;
#                the caller removes it afterwards, after `gpgconf --kill all`
#   NAME         its user id; by default a throwaway's

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

# gpg's messages go to standard error, a throwaway's nowhere.
options=() expiry=3y
exec 3>&2
if [[ ${1-} == --throwaway ]]; then
  [[ -n ${GNUPGHOME-} && -d $GNUPGHOME ]] || fail "set GNUPGHOME to a new directory"
  chmod 700 "$GNUPGHOME"
  options=(--batch --quiet --passphrase '') expiry=never
  exec 3>/dev/null
  shift
fi
[[ $# -le 1 ]] || fail "usage: release_key.sh [--throwaway] [NAME]"
name=${1:-greeter throwaway release key <release@greeter.invalid>}
gpg "${options[@]}" --faked-system-time "$(greeter_epoch)!" --quick-generate-key "$name" ed25519 sign "$expiry" 2>&3
gpg --batch --with-colons --list-secret-keys -- "$name" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
