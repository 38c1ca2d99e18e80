#!/usr/bin/env bash
# Runs the images that this machine's kernel runs, of those that layout.sh
# has unpacked in UNPACKED, under podman: from the archive as it is and
# from skopeo's docker-archive, each in a store of its own, as their own
# user and as root; then the Pod beside the archive under podman kube play,
# and the same Pod as a Job's template where podman reads Jobs, each
# container with the greeting, its user, a read-only root, no capabilities,
# no new privileges and podman's seccomp profile; and the lines that the
# docs give a host like this one, as written. podman runs with a
# containers.conf of the checks' own (in_podman.sh). What podman, crun,
# skopeo or catatonit not installed stops is skipped.
#
# Usage: bash machine-checks/image/podman.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/podman.sh UNPACKED"
image_check_start "$1"

podman_run=(run --rm --pull=never --cgroups=disabled --network=none)
# in_podman STORE ARG...: podman with its images in STORE (in_podman.sh).
in_podman() { bash "$image_dir/in_podman.sh" "$work/$1" "${@:2}"; }
# podman_runs STORE IMAGE WHAT ARG...: runs IMAGE as its own user and as
# root.
podman_runs() {
  local store=$1 image=$2 what=$3
  shift 3
  status=0
  in_podman "$store" "${podman_run[@]}" "$@" "$image" >"$work/out" 2>"$work/err" || status=$?
  expect_run "$what, as its own user" 0
  status=0
  in_podman "$store" "${podman_run[@]}" --user 0 "$@" "$image" >"$work/out" 2>"$work/err" || status=$?
  expect_run "$what, as root" 0
}
# kube_play STORE FILE WHAT: plays FILE, whose images STORE has, and checks
# the log, status and settings of each container, found by its image.
kube_play() {
  local store=$1 file=$2 what=$3 tag libc container oci_config user read_only caps options
  if ! in_podman "$store" kube play --network=none "$file" >/dev/null 2>"$work/err"; then
    case_failed "$what: podman kube play"
    diag "$(<"$work/err")"
    return 0
  fi
  for tag in "$version" "$version-musl"; do
    libc=glibc
    [[ $tag == "$version" ]] || libc=musl
    # podman 5's filter of ancestors takes greeter:1.0.0 for greeter:1.0.0-musl too.
    container=$(in_podman "$store" ps -a --format '{{.Names}} {{.Image}}' |
      awk -v image="docker.io/library/greeter:$tag" '$2 == image { print $1 }')
    if [[ ! $container =~ ^[^[:space:]]+$ ]]; then
      case_failed "$what: one container of greeter:$tag"
      diag "it has '$container'"
      continue
    fi
    status=$(in_podman "$store" wait "$container")
    in_podman "$store" logs "$container" >"$work/out" 2>"$work/err"
    expect_run "$what, its $libc container" 0
    read -r user read_only caps options oci_config < <(in_podman "$store" inspect --format \
      '{{.Config.User}} {{.HostConfig.ReadonlyRootfs}} {{json .EffectiveCaps}} {{json .HostConfig.SecurityOpt}} {{.OCIConfigPath}}' \
      "$container")
    # podman's default seccomp profile refuses what it does not allow.
    what_settings="$what, its $libc container: user 65532:65532, a read-only root, no capabilities, no new privileges, podman's seccomp profile"
    if [[ "$user $read_only $caps $options $(jq -r .linux.seccomp.defaultAction "$oci_config")" == '65532:65532 true null ["no-new-privileges"] SCMP_ACT_ERRNO' ]]; then
      case_passed "$what_settings"
    else
      case_failed "$what_settings"
      diag "user $user, read-only $read_only, capabilities $caps, options $options, seccomp $(jq -c .linux.seccomp.defaultAction "$oci_config")"
    fi
  done
  mapfile -t -O "${#pod_ids[@]}" pod_ids < <(in_podman "$store" pod ps -q --no-trunc)
  in_podman "$store" kube down "$file" >/dev/null
}

# play_pod: the Pod, of the images of this machine's own platform that the
# store now has, and the same as a Job's template; podman's infra container
# is catatonit's.
play_pod() {
  local leave_parent=no podman_version id left
  if [[ ! -f $pod ]]; then
    case_failed "there is a $(basename "$pod") beside the archive"
    return 0
  fi
  if ! installed catatonit; then
    case_skipped "the Pod" "catatonit is not installed"
    return 0
  fi
  # podman makes the cgroup that holds its Pods' cgroups, and leaves it.
  if with_unified_cgroups test -d /sys/fs/cgroup/libpod_parent; then leave_parent=yes; fi
  kube_play store "$pod" "the Pod under podman kube play"
  # The same Pod as a Job's template, where podman reads Jobs.
  podman_version=$(podman version --format '{{.Client.Version}}')
  if [[ $(printf '%s\n' 5.3 "$podman_version" | sort -V | head -n 1) != 5.3 ]]; then
    case_skipped "the Pod as a Job" "podman $podman_version reads no Jobs (5.3 does)"
  else
    {
      printf '%s\n' 'apiVersion: batch/v1' 'kind: Job' 'metadata:' '  name: greeter' 'spec:' '  backoffLimit: 0' '  template:'
      sed -n '/^metadata:/,$s/^/    /p' "$pod"
    } >"$work/job.yaml"
    kube_play store "$work/job.yaml" "the Pod as a Job under podman kube play"
  fi
  # Another podman may hold Pods there at the same time: what is left of
  # this check's own Pods is the fault.
  for id in "${pod_ids[@]}"; do
    left=$(with_unified_cgroups find /sys/fs/cgroup/libpod_parent -name "*$id*" 2>/dev/null || true)
    if [[ -n $left ]]; then
      case_failed "podman leaves no cgroups of a Pod"
      diag "$left"
    fi
  done
  if [[ $leave_parent == no ]] && with_unified_cgroups test -d /sys/fs/cgroup/libpod_parent; then
    with_unified_cgroups rmdir /sys/fs/cgroup/libpod_parent 2>/dev/null || true
  fi
}

# from_archive I: image I, pulled from the archive into the store, by its
# platform and name.
from_archive() {
  local tag=${image_tag[$1]} platform=${image_platform[$1]} id
  if ! id=$(in_podman store pull -q --arch="$(architecture "$platform")" "oci-archive:$archive:$tag" 2>"$work/err"); then
    case_failed "podman pull of $tag $platform"
    diag "$(<"$work/err")"
    return 0
  fi
  [[ $(in_podman store image inspect --format '{{.Architecture}} {{.RepoTags}}' "$id") == "$(architecture "$platform") [docker.io/library/greeter:$tag]" ]] ||
    case_failed "podman takes $platform from $tag, named greeter:$tag"
  podman_runs store "$id" "$tag $platform under podman"
}
# from_docker_archive I: image I, loaded from skopeo's docker-archive of it
# into a store of its own.
from_docker_archive() {
  local tag=${image_tag[$1]} platform=${image_platform[$1]}
  docker_archive "$tag" "$platform" || return 0
  rm -rf "$work/loaded"
  if ! in_podman loaded load -q -i "$docker" >/dev/null 2>"$work/err"; then
    case_failed "podman load of the docker-archive of $tag $platform"
    diag "$(<"$work/err")"
    return 0
  fi
  # skopeo names it as Docker would, in docker.io/library.
  [[ sha256:$(in_podman loaded image inspect --format '{{.Id}}' "docker.io/library/greeter:$tag") == "sha256:$(basename "${image_config[$1]}")" ]] ||
    case_failed "podman loads $tag $platform from the docker-archive"
  podman_runs loaded "docker.io/library/greeter:$tag" "$tag $platform from skopeo's docker-archive, loaded by podman" \
    --arch="$(architecture "$platform")"
}

# doc_lines: the lines that docs/containers.md gives a host like this one,
# as written there, in a folder with the archive, with a store of their own.
doc_lines() {
  local dir=$work/doc what="the podman lines of docs/containers.md for a host with hybrid cgroups"
  mkdir "$dir"
  awk '/^#+ / { on = ($0 == "### On a host with hybrid cgroups") } on && /^    / { print substr($0, 5) }' \
    "$source_dir/docs/containers.md" >"$dir/lines.sh"
  if [[ ! -s $dir/lines.sh ]]; then
    case_failed "$what: they are there"
    return 0
  fi
  ln -s "$archive" "$dir/$(basename "$archive")"
  printf '%s\n' '[storage]' 'driver = "vfs"' "graphroot = \"$dir/root\"" "runroot = \"$dir/run\"" >"$dir/storage.conf"
  status=0
  (cd "$dir" && CONTAINERS_STORAGE_CONF=$dir/storage.conf bash -e lines.sh) >"$work/out" 2>"$work/err" </dev/null || status=$?
  expect_run "$what" 0
}

mapfile -t natives < <(native_images)
pod_ids=()
if [[ ${#natives[@]} -eq 0 ]]; then
  case_skipped "podman, from the archive and from skopeo's docker-archive" "no image of the archive runs on this machine's kernel"
elif ! installed podman || ! installed crun; then
  case_skipped "podman, from the archive and from skopeo's docker-archive" "podman or crun is not installed"
else
  for i in "${natives[@]}"; do from_archive "$i"; done
  for i in "${natives[@]}"; do from_docker_archive "$i"; done
  play_pod
  doc_lines
fi
tap_end
