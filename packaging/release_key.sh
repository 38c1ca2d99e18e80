#!/usr/bin/env bash
# Makes a throwaway signing key without a passphrase in GNUPGHOME, which
# must be a new directory of the caller's, and prints its fingerprint. The key
# is dated 2020-09-13, before any release's time, since gpg signs nothing
# dated before its key. The caller removes GNUPGHOME afterwards, after
# `gpgconf --kill all`.
#
# Usage: GNUPGHOME=DIR machine-checks/throwaway_key.sh [NAME]
set -euo pipefail
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

[[ -n ${GNUPGHOME-} && -d $GNUPGHOME ]] || fail "set GNUPGHOME to a new directory"
chmod 700 "$GNUPGHOME"
name=${1:-greeter throwaway release key <release@greeter.invalid>}
gpg --batch --quiet --faked-system-time '1600000000!' --passphrase '' \
  --quick-generate-key "$name" ed25519 sign never 2>/dev/null
gpg --batch --with-colons --list-secret-keys -- "$name" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
