# shellcheck shell=bash
# Sourced by each check of machine-checks/image/: what they share. A check
# takes UNPACKED, the folder where machine-checks/oci.sh has unpacked the
# archive (layout/, the archive's own files; archive, the archive's path) and
# where layout.sh has unpacked each image (images, one a line:
#   TAG LIBC PLATFORM TARGET CONFIG LAYER_SIZE ROOT
# with CONFIG the path of its config blob, ROOT the folder of its layer and
# TARGET its row of targets.txt, or - where no row has it), and reports in
# TAP on standard output, which starts here, before anything that can stop it.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../../shell/tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../shell/tables.sh"
image_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck disable=SC2034 # the checks'
source_dir=$(cd "$image_dir/../.." && pwd)
export LC_ALL=C

# image_check_start UNPACKED [COMMAND...]: reads what the driver left in
# UNPACKED, the tables and the images; sets up a work folder of the check's
# own, with greeting and empty in it, removed after COMMAND where given.
image_check_start() {
  local tag libc platform target config size root
  [[ $EUID -eq 0 ]] || fail "$(basename "$0") runs as root: it enters roots and mounts"
  [[ -d $1/layout ]] || fail "$1 holds no unpacked archive: machine-checks/oci.sh makes it"
  unpacked=$(cd "$1" && pwd)
  # shellcheck disable=SC2034 # the checks'
  layout=$unpacked/layout blobs=$unpacked/layout/blobs/sha256
  archive=$(<"$unpacked/archive")
  [[ $(basename "$archive") =~ ^greeter-(.+)-oci\.tar$ ]] || fail "$archive is not named greeter-VERSION-oci.tar"
  version=${BASH_REMATCH[1]}
  # shellcheck disable=SC2034 # the checks'
  pod=$(dirname "$archive")/greeter-$version-pod.yaml
  host_machine=$(host_machine)
  image_tag=() image_libc=() image_platform=() image_target=() image_config=() image_layer_size=() image_root=()
  if [[ -f $unpacked/images ]]; then
    while read -r tag libc platform target config size root; do
      image_tag+=("$tag") image_libc+=("$libc") image_platform+=("$platform") image_target+=("$target")
      image_config+=("$config") image_layer_size+=("$size") image_root+=("$root")
    done <"$unpacked/images"
  fi
  shift
  new_work "$@"
  # shellcheck disable=SC2154 # new_work sets it
  printf 'hello from thread\n' >"$work/greeting"
  : >"$work/empty"
}

# native_image I: whether this machine's kernel runs image I, by its row's
# machines.
native_image() {
  local target=${image_target[$1]}
  [[ -v target_machines[$target] && " ${target_machines[$target]} " == *" $host_machine "* ]]
}
# native_images: the numbers of the images that this machine's kernel runs.
native_images() {
  local i
  for i in "${!image_tag[@]}"; do
    if native_image "$i"; then printf '%s\n' "$i"; fi
  done
}

# run_matches WHAT STATUS WANTED_STATUS OUT WANTED_OUT ERR WANTED_ERR: the
# case WHAT, on one run's exact bytes.
run_matches() {
  if [[ $2 == "$3" ]] && cmp -s "$4" "$5" && cmp -s "$6" "$7"; then
    case_passed "$1"
  else
    case_failed "$1"
    diag "exited $2, printed '$(<"$4")' and said '$(<"$6")'; wanted $3, '$(<"$5")' and '$(<"$7")'"
  fi
}
# The one line that greeter gives where the worker does not start, by errno.
declare -A errno_message=([EPERM]="Operation not permitted" [EAGAIN]="Resource temporarily unavailable")
# expect_run WHAT WANTED: the case WHAT on the run in out, err and status,
# where WANTED is 0 (the greeting) or the errno of greeter's one line and
# status 1.
# shellcheck disable=SC2154 # the caller's run
expect_run() {
  if [[ $2 == 0 ]]; then
    run_matches "$1" "$status" 0 "$work/out" "$work/greeting" "$work/err" "$work/empty"
  else
    printf 'greeter: cannot start the worker thread: %s\n' "${errno_message[$2]}" >"$work/wanted_err"
    run_matches "$1" "$status" 1 "$work/out" "$work/empty" "$work/err" "$work/wanted_err"
  fi
}

# The cgroups that the runtimes are given, each in a mount namespace of its
# own. crun and podman refuse a machine whose cgroups are hybrid (version 1
# beside version 2): with_unified_cgroups COMMAND... runs COMMAND where
# /sys/fs/cgroup is the unified hierarchy alone. runc takes either:
# with_host_cgroups COMMAND... runs COMMAND where /sys/fs/cgroup is as this
# machine mounts it, or every hierarchy of the kernel where nothing is
# mounted there (see mount_host_cgroups.sh).
with_unified_cgroups() { unshare --mount --propagation private bash "$image_dir/mount_unified_cgroups.sh" "$@"; }
with_host_cgroups() { unshare --mount --propagation private bash "$image_dir/mount_host_cgroups.sh" "$@"; }
# pids_controller: where the kernel's pids controller is: v1, v2, or
# nothing where it has none.
pids_controller() { awk 'NR > 1 && $1 == "pids" && $4 == 1 { print ($2 == 0 ? "v2" : "v1") }' /proc/cgroups; }

# architecture PLATFORM: the architecture of an OCI platform.
architecture() {
  local rest=${1#*/}
  printf '%s\n' "${rest%%/*}"
}
# docker_archive TAG PLATFORM: sets docker to skopeo's docker-archive of
# that image, named greeter:TAG as Docker loads it, made once in UNPACKED
# for every check. Returns 1, having said why, where it cannot be made.
docker_archive() {
  docker=$unpacked/docker-$1-${2//\//-}.tar
  [[ ! -f $docker ]] || return 0
  if ! installed skopeo; then
    case_skipped "$1 $2 from a docker-archive" "skopeo is not installed"
    return 1
  fi
  skopeo --override-arch "$(architecture "$2")" copy -q "oci-archive:$archive:$1" "docker-archive:$docker:greeter:$1" \
    2>"$work/err" || {
    case_failed "skopeo's docker-archive of $1 $2"
    diag "$(<"$work/err")"
    rm -f "$docker"
    return 1
  }
}

# image_files I: from greeter's own ELF headers in image I's root, sets
# loader, programs (greeter and its loader), libraries (those that they
# name, as the root has them) and unfound (each library that the root has
# not exactly once, as LIBRARY:PATHS). Returns 1 where greeter names no
# loader.
image_files() {
  local root=${image_root[$1]} provided queue library found
  programs=() libraries=() unfound=()
  loader=$(elf_interpreter "$root/greeter")
  [[ -n $loader ]] || return 1
  # shellcheck disable=SC2034 # the caller's
  programs=(/greeter "$loader")
  # A name that the loader answers to itself (musl's libc.so is its loader).
  provided=" $(basename "$loader") $(basename "$(readlink -f "$loader")") "
  queue=(/greeter)
  while [[ ${#queue[@]} -gt 0 ]]; do
    for library in $(elf_needed "$root${queue[0]}"); do
      [[ $provided != *" $library "* ]] || continue
      provided+="$library "
      mapfile -t found < <(cd "$root" && find . -name "$library" ! -type d | sed 's/^\.//')
      if [[ ${#found[@]} -ne 1 ]]; then
        unfound+=("$library:${found[*]:- nowhere}")
        continue
      fi
      libraries+=("${found[0]}") queue+=("${found[0]}")
    done
    queue=("${queue[@]:1}")
  done
}
