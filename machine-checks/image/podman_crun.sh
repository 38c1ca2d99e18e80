#!/bin/sh
# The runtime that podman.sh gives podman: crun without cgroups, copied into
# the check's work folder.
#
# Usage: podman_crun.sh CRUN_ARG...

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

if [ "${1-}" = --help ]; then
  awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$0"
  exit 0
fi
exec crun --cgroup-manager=disabled "$@"
