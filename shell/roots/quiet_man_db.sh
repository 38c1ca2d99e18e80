#!/usr/bin/env bash
# mmdebstrap's essential hook of every throwaway root (make_root.sh): turns
# man-db's trigger off, so that no install rebuilds its database; man still
# finds an installed page without it. The setting stays in the root, for its
# own apt-get.
#
# Usage: quiet_man_db.sh ROOT

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

[[ $# -eq 1 ]] || fail "usage: quiet_man_db.sh ROOT"
echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections
