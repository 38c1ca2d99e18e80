#!/usr/bin/env bash
# Checks the release's OCI image archive, greeter-VERSION-oci.tar, and the
# Pod beside it, greeter-VERSION-pod.yaml, as root. It unpacks the archive
# once and runs the checks of machine-checks/image/ on it, in this order,
# each a script of its own that takes the unpacked folder:
#   layout      blobs, descriptors, tags and configs; unpacks each image
#   files       each image holds exactly greeter, its loader, its libraries
#               and the licences
#   roots       each image in a root of its layer alone, and without each of
#               its files
#   runtimes    the native images under each runtime of
#               machine-checks/runtimes.txt
#   podman      under podman, from the archive and a docker-archive, and the
#               Pod and the Job
#   containerd  under containerd, from the archive and a docker-archive
#   self        the roots check's own failures, on a scratch copy
# Each image's target (its row of targets.txt, for its runner) is its index
# entry's annotation greeter.target, or else the row of its platform and C
# library. It reports in TAP version 13 on standard output, the cases of
# every check as its own; a check that stops or exits without its plan is a
# failed case. What cannot be checked here for want of a package
# (qemu-user-static, crun, runc, runsc, containerd, podman, skopeo,
# catatonit), or of the cgroups that a case needs, is skipped, with the
# reason.
#
# Usage: bash machine-checks/oci.sh [--only CHECK[,CHECK...]] ARCHIVE
#   --only  run the layout check and these alone
# Exits 0 where everything that ran passed, 1 otherwise.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$source_dir/shell/lib.sh"
tap_start
checks=(files roots runtimes podman containerd self)
if [[ ${1-} == --only ]]; then
  [[ $# -ge 2 ]] || fail "--only needs the checks to run, of: ${checks[*]}"
  IFS=, read -r -a only <<<"$2"
  for check in "${only[@]}"; do
    [[ " ${checks[*]} layout " == *" $check "* ]] || fail "'$check' is not a check of the archive: ${checks[*]}"
  done
  checks=("${only[@]}")
  shift 2
fi
[[ $# -eq 1 ]] || fail "usage: machine-checks/oci.sh [--only CHECK[,CHECK...]] ARCHIVE"
export LC_ALL=C

[[ $EUID -eq 0 ]] || fail "machine-checks/oci.sh runs as root: it enters roots and mounts"
for tool in jq readelf sha256sum unshare dpkg; do command -v "$tool" >/dev/null || fail "$tool was not found"; done
[[ -f $1 ]] || fail "there is no archive $1"
archive=$(realpath "$1")
[[ $(basename "$archive") =~ ^greeter-.+-oci\.tar$ ]] || fail "$(basename "$archive") is not named greeter-VERSION-oci.tar"
new_work
unpacked=$work/unpacked
mkdir -p "$unpacked/layout"
tar -xf "$archive" -C "$unpacked/layout" || fail "$archive could not be unpacked"
printf '%s\n' "$archive" >"$unpacked/archive"

# relay CHECK: machine-checks/image/CHECK.sh on the unpacked archive, its
# cases as this report's own.
relay() { tap_relay --bare "the $1 check" bash "$source_dir/machine-checks/image/$1.sh" "$unpacked"; }
relay layout
for check in "${checks[@]}"; do
  [[ $check == layout ]] || relay "$check"
done
tap_end
