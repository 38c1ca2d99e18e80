#!/usr/bin/env bash
# Mounts the unified cgroup hierarchy alone on /sys/fs/cgroup and runs
# COMMAND there. Run in a mount namespace of its own (unshare --mount
# --propagation private), so that the machine's own mounts stay as they are;
# the command takes this process's id.
#
# Usage: bash machine-checks/image/mount_unified_cgroups.sh COMMAND...

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"
[[ $# -gt 0 ]] || fail "usage: mount_unified_cgroups.sh COMMAND..."
mount -t cgroup2 cgroup2 /sys/fs/cgroup
exec "$@"
