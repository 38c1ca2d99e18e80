#!/usr/bin/env bash
# Runs the images that this machine's kernel runs, of those that layout.sh
# has unpacked in UNPACKED, under containerd, as their own user: imported
# from the archive with every platform, and from skopeo's docker-archive of
# each, by the names that they must take. The containerd is the check's
# own: its root, state and socket in the work folder, its cgroups as runc
# takes them, and no Kubernetes plugin. It and its shims are ended by their
# process ids, and its mounts undone, before the work folder goes, and so
# are the cgroups that runc made for it. Where containerd or runc is not
# installed, it skips.
#
# Usage: bash machine-checks/image/containerd.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/containerd.sh UNPACKED"

containerd_pid="" ctr_namespace=greeter-check-$$
# start_containerd: starts it, and waits until ctr reaches it.
start_containerd() {
  local tries=0
  containerd_dir=$work/containerd
  mkdir "$containerd_dir"
  printf '%s\n' 'version = 2' "root = \"$containerd_dir/root\"" "state = \"$containerd_dir/state\"" \
    'disabled_plugins = ["io.containerd.grpc.v1.cri"]' '[grpc]' "  address = \"$containerd_dir/socket\"" \
    >"$containerd_dir/config.toml"
  # unshare and the script that mounts the cgroups exec, so that the
  # process that starts here becomes containerd.
  unshare --mount --propagation private bash "$image_dir/mount_host_cgroups.sh" \
    containerd --config "$containerd_dir/config.toml" >"$containerd_dir/log" 2>&1 &
  containerd_pid=$!
  until in_ctr version >/dev/null 2>&1; do
    if ! kill -0 "$containerd_pid" 2>/dev/null || [[ $tries -ge 300 ]]; then
      case_failed "containerd starts"
      diag "$(tail -n 3 "$containerd_dir/log")"
      return 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
}
# end_containerd: ends it and its shims, and undoes what they leave.
end_containerd() {
  local file mount
  [[ -n $containerd_pid ]] || return 0
  while read -r file; do kill "$(<"$file")" 2>/dev/null || true; done < <(find "$containerd_dir/state" -name shim.pid)
  kill "$containerd_pid" 2>/dev/null || true
  wait "$containerd_pid" 2>/dev/null || true
  containerd_pid=""
  # runc leaves the cgroup of each namespace, empty, in every hierarchy.
  with_host_cgroups find /sys/fs/cgroup -maxdepth 2 -type d -name "$ctr_namespace-*" -delete
  while read -r mount; do umount "$mount"; done < <(awk -v dir="$containerd_dir/" 'index($5, dir) == 1 { print $5 }' \
    /proc/self/mountinfo | sort -r)
}
# in_ctr ARG...: ctr, of that containerd.
in_ctr() { ctr --address "$containerd_dir/socket" "$@"; }
# ctr_run NAMESPACE TAG PLATFORM WHAT: runs that image, by the name that
# it must have taken in NAMESPACE, as its own user.
ctr_run() {
  status=0
  in_ctr -n "$1" run --rm --snapshotter native --platform "$3" "docker.io/library/greeter:$2" greeter-check \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  expect_run "$2 $3 under containerd, $4" 0
}

# containerd_runs: the native images, from the archive and from each one's
# docker-archive, each import in a namespace of its own.
containerd_runs() {
  local i tag platform
  if in_ctr -n "$ctr_namespace-archive" images import --all-platforms --snapshotter native "$archive" >/dev/null 2>"$work/err"; then
    for i in "${natives[@]}"; do
      ctr_run "$ctr_namespace-archive" "${image_tag[$i]}" "${image_platform[$i]}" "from the archive"
    done
  else
    case_failed "ctr images import of the archive"
    diag "$(<"$work/err")"
  fi
  for i in "${natives[@]}"; do
    tag=${image_tag[$i]} platform=${image_platform[$i]}
    docker_archive "$tag" "$platform" || continue
    if ! in_ctr -n "$ctr_namespace-docker" images import --snapshotter native "$docker" >/dev/null 2>"$work/err"; then
      case_failed "ctr images import of the docker-archive of $tag $platform"
      diag "$(<"$work/err")"
      continue
    fi
    ctr_run "$ctr_namespace-docker" "$tag" "$platform" "from skopeo's docker-archive"
  done
}

image_check_start "$1" end_containerd
mapfile -t natives < <(native_images)
if [[ ${#natives[@]} -eq 0 ]]; then
  case_skipped "containerd" "no image of the archive runs on this machine's kernel"
elif ! installed containerd || ! installed runc; then
  case_skipped "containerd" "containerd or runc is not installed"
elif start_containerd; then
  containerd_runs
  end_containerd
fi
tap_end
