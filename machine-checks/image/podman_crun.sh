#!/bin/sh
# The runtime that podman.sh gives podman: crun without cgroups, copied into
# the check's work folder.
#
# Usage: podman_crun.sh CRUN_ARG...
if [ "${1-}" = --help ]; then
  echo "usage: podman_crun.sh CRUN_ARG..."
  exit 0
fi
exec crun --cgroup-manager=disabled "$@"
