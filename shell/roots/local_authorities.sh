#!/usr/bin/env bash
# mmdebstrap's setup hook of the fresh roots (make_root.sh): copies the
# authorities that this machine trusts beside Debian's own (Debian's folder
# of them, which ca-certificates adds to the system's bundle) into the root,
# before ca-certificates is configured there, in the root's bootstrap or
# later, and so into its bundle.
#
# Usage: local_authorities.sh ROOT

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

[[ $# -eq 1 ]] || fail "usage: local_authorities.sh ROOT"
authorities=/usr/local/share/ca-certificates
[[ -d $authorities ]] || exit 0
mkdir -p "$1${authorities%/*}"
cp -a "$authorities" "$1${authorities%/*}/"
