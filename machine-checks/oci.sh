#!/usr/bin/env bash
# Checks the release's OCI image archive, greeter-VERSION-oci.tar, and the
# Pod beside it, greeter-VERSION-pod.yaml, as root:
# - every blob is named by its digest, and every descriptor gives its blob's
#   size; the tags are VERSION (glibc) and VERSION-musl, which containerd
#   and podman name greeter:VERSION and greeter:VERSION-musl;
# - each image is one layer whose config names its index entry's platform,
#   the entrypoint /greeter and the user 65532:65532, and whose files are
#   exactly greeter, its loader, the libraries that they name (Debian's own
#   files, as this machine has them) and the licences: greeter's LICENSE
#   and the copyright file of each Debian package that a file came from;
# - each image runs in a root of its layer alone and prints the greeting
#   (exact bytes, empty standard error, status 0), another machine's under
#   the static qemu-user of its row of targets.txt, copied into the root,
#   which then takes no library of this machine; with any one program or
#   library taken out, it does not start;
# - the images that this machine's kernel runs also run under each OCI
#   runtime of machine-checks/runtimes.txt, as root and as their own user,
#   with seccomp filters that fail the clone calls and with a pids limit,
#   and give the answers that it lists; under containerd, from the archive
#   and from skopeo's docker-archive of them; and under podman, from both,
#   as their own user and as root, and as the Pod, and as a Job of it where
#   podman reads Jobs.
# What cannot be checked here for want of a package (qemu-user-static,
# crun, runc, runsc, containerd, podman, skopeo, catatonit), or of the
# cgroups that a case needs, is reported as skipped, with the reason. A
# platform that no row of targets.txt runs fails, and so does a runner that
# is installed and fails.
#
# Usage: bash machine-checks/oci.sh [--roots-only] ARCHIVE
#   --roots-only  only one run of each image in a root of its layer, as the
#                 check's test of its own failures runs it
# Exits 0 where everything that ran passed, 1 otherwise.
set -euo pipefail

roots_only=no
if [[ ${1-} == --roots-only ]]; then
  roots_only=yes
  shift
fi
[[ $# -eq 1 ]] || {
  echo "usage: machine-checks/oci.sh [--roots-only] ARCHIVE" >&2
  exit 1
}
[[ $EUID -eq 0 ]] || {
  echo "FAIL: machine-checks/oci.sh runs as root: it enters roots and mounts" >&2
  exit 1
}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$source_dir/shell/tables.sh"
archive=$(realpath "$1")
export LC_ALL=C

failures=0 skips=0
pass() { printf 'passed: %s\n' "$1"; }
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  failures=$((failures + 1))
}
skip() {
  printf 'skipped: %s\n' "$1"
  skips=$((skips + 1))
}
die() {
  printf 'FAIL: %s\n' "$1" >&2
  exit 1
}

for tool in jq readelf sha256sum unshare dpkg; do command -v "$tool" >/dev/null || die "$tool was not found"; done
name=$(basename "$archive")
[[ $name =~ ^greeter-(.+)-oci\.tar$ ]] || die "$name is not named greeter-VERSION-oci.tar"
version=${BASH_REMATCH[1]}
pod=$(dirname "$archive")/greeter-$version-pod.yaml
read_targets

work=$(mktemp -d)
# containerd, where it was started, is ended and its mounts undone first.
trap 'if [[ $BASHPID == "$$" ]]; then [[ -z ${containerd_job-} ]] || end_containerd; rm -rf --one-file-system "$work"; fi' EXIT
layout=$work/layout
mkdir "$layout"
tar -xf "$archive" -C "$layout"
blobs=$layout/blobs/sha256
printf 'hello from thread\n' >"$work/greeting"
: >"$work/empty"

# compare WHAT STATUS WANTED_STATUS OUT WANTED_OUT ERR WANTED_ERR: a verdict
# on one run, by its exact bytes.
compare() {
  if [[ $2 == "$3" ]] && cmp -s "$4" "$5" && cmp -s "$6" "$7"; then
    pass "$1"
  else
    fail "$1: exited $2, printed '$(<"$4")' and said '$(<"$6")'; wanted $3, '$(<"$5")' and '$(<"$7")'"
  fi
}
# The one line that greeter gives where the worker does not start, by errno.
declare -A message=([EPERM]="Operation not permitted" [EAGAIN]="Resource temporarily unavailable")
# answer WHAT ANSWER: the verdict on the run in out, err and status, where
# ANSWER is 0 (the greeting) or the errno of greeter's one line and status 1.
answer() {
  if [[ $2 == 0 ]]; then
    compare "$1" "$status" 0 "$work/out" "$work/greeting" "$work/err" "$work/empty"
  else
    printf 'greeter: cannot start the worker thread: %s\n' "${message[$2]}" >"$work/wanted_err"
    compare "$1" "$status" 1 "$work/out" "$work/empty" "$work/err" "$work/wanted_err"
  fi
}

# The cgroups that the runtimes are given, each in a mount namespace of its
# own. crun and podman refuse a machine whose cgroups are hybrid (version 1
# beside version 2): cgroupless COMMAND... runs COMMAND where
# /sys/fs/cgroup is the unified hierarchy alone. runc takes either:
# host_cgroups COMMAND... runs COMMAND where /sys/fs/cgroup is as this
# machine mounts it, or, where nothing is mounted there (a root that mounts
# a sysfs of its own), holds every hierarchy that the kernel has, as
# /proc/cgroups lists them: each of version 1 in a folder named by its
# controllers, or the unified one alone.
cgroupless() {
  unshare --mount --propagation private sh -c 'mount -t cgroup2 cgroup2 /sys/fs/cgroup && exec "$@"' sh "$@"
}
# shellcheck disable=SC2016 # expanded by the inner shell
host_cgroups() {
  unshare --mount --propagation private bash -c 'set -euo pipefail
    if ! mountpoint -q /sys/fs/cgroup; then
      mapfile -t hierarchies < <(awk '\''NR > 1 && $4 == 1 && $2 != 0 { print $2 }'\'' /proc/cgroups | sort -un)
      if [[ ${#hierarchies[@]} -eq 0 ]]; then
        mount -t cgroup2 cgroup2 /sys/fs/cgroup
      else
        mount -t tmpfs -o mode=755 cgroup /sys/fs/cgroup
        for hierarchy in "${hierarchies[@]}"; do
          controllers=$(awk -v h="$hierarchy" '\''NR > 1 && $2 == h { print $1 }'\'' /proc/cgroups | paste -sd,)
          mkdir "/sys/fs/cgroup/$controllers"
          mount -t cgroup -o "$controllers" cgroup "/sys/fs/cgroup/$controllers"
        done
      fi
    fi
    exec "$@"' sh "$@"
}
# pids_controller: where the kernel's pids controller is: v1, v2, or
# nothing where it has none.
pids_controller() { awk 'NR > 1 && $1 == "pids" && $4 == 1 { print ($2 == 0 ? "v2" : "v1") }' /proc/cgroups; }

# The blobs, and the descriptors that name them.
for file in "$blobs"/*; do
  [[ $(sha256sum "$file" | cut -d' ' -f1) == "$(basename "$file")" ]] ||
    fail "blob $(basename "$file") is not named by its digest"
done
# blob DESCRIPTOR MEDIA_TYPE: sets blob to the path of the blob that
# DESCRIPTOR (JSON) names, once its media type and size are checked.
blob() {
  local digest size type
  digest=$(jq -r .digest <<<"$1") size=$(jq -r .size <<<"$1") type=$(jq -r .mediaType <<<"$1")
  blob=$blobs/${digest#sha256:}
  [[ $type == "$2" ]] || {
    fail "$digest is a $type, not a $2"
    return 1
  }
  [[ -f $blob ]] || {
    fail "no blob $digest"
    return 1
  }
  [[ $(stat -c %s "$blob") == "$size" ]] || {
    fail "blob $digest is not of $size bytes"
    return 1
  }
}
[[ $(<"$layout/oci-layout") == '{"imageLayoutVersion":"1.0.0"}' ]] || fail "oci-layout is not of version 1.0.0"
tags=$(jq -r '[.manifests[].annotations | .["org.opencontainers.image.ref.name"] + "=" + .["io.containerd.image.name"]]
  | sort | join(" ")' "$layout/index.json")
wanted=$(jq -rn --arg version "$version" '[$version, $version + "-musl"] | map(. + "=docker.io/library/greeter:" + .) | sort | join(" ")')
[[ $tags == "$wanted" ]] || fail "the tags and names are '$tags', not '$wanted'"

host_machine=$(uname -m)
# runner_of PLATFORM LIBC: sets qemu to the static qemu-user that runs the
# programs of PLATFORM and LIBC here, as their row of targets.txt names it,
# or to empty where this machine's kernel runs them. Returns 1, having said
# why, where nothing here runs them.
runner_of() {
  local target
  qemu=""
  for target in "${target_order[@]}"; do
    [[ ${target_platform[$target]} == "$1" && ${target_libc[$target]} == "$2" ]] || continue
    [[ " ${target_machines[$target]} " != *" $host_machine "* ]] || return 0
    [[ ${target_emulator[$target]} == qemu-* ]] ||
      {
        fail "$2 $1: the row of $target names no qemu-user program to run it on $host_machine"
        return 1
      }
    qemu=${target_emulator[$target]}-static
    command -v "$qemu" >/dev/null && return 0
    if installed qemu-user-static; then
      fail "$2 $1: qemu-user-static is installed, and has no $qemu"
    else
      skip "$2 $1: no run in its root, since qemu-user-static, for $qemu, is not installed"
    fi
    return 1
  done
  fail "$2 $1: no row of targets.txt has this platform and C library"
  return 1
}

# in_root ROOT: runs the image's command in ROOT alone, under qemu where
# one is set.
in_root() {
  local command=(/greeter)
  if [[ -n $qemu ]]; then cp "$(command -v "$qemu")" "$1/qemu" && command=(/qemu /greeter); fi
  status=0
  env -i unshare --fork --pid --mount --root="$1" "${command[@]}" >"$work/out" 2>"$work/err" || status=$?
}

# unpack DESCRIPTOR: checks the manifest, config and layer of the image
# that DESCRIPTOR (JSON, of the tag's index) names, and unpacks its layer
# into a new folder, root. Sets platform, what, manifest and config.
unpack() {
  local layer
  platform=$(jq -r '.platform | [.os, .architecture, .variant // empty] | join("/")' <<<"$1")
  what="$libc $platform"
  blob "$1" application/vnd.oci.image.manifest.v1+json || return 1
  manifest=$blob
  blob "$(jq -c .config "$manifest")" application/vnd.oci.image.config.v1+json || return 1
  config=$blob
  [[ $(jq -r '.layers | length' "$manifest") == 1 ]] || {
    fail "$what: not one layer"
    return 1
  }
  blob "$(jq -c '.layers[0]' "$manifest")" application/vnd.oci.image.layer.v1.tar+gzip || return 1
  layer=$blob
  [[ $(jq -c '.platform' <<<"$1") == "$(jq -c '{architecture, os} + if .variant then {variant} else {} end' "$config")" ]] ||
    fail "$what: the config names the platform $(jq -c '{os, architecture, variant}' "$config")"
  [[ $(jq -c .config.Entrypoint "$config") == '["/greeter"]' ]] || fail "$what: the entrypoint is not /greeter"
  [[ $(jq -r .config.User "$config") == 65532:65532 ]] || fail "$what: the user is not 65532:65532"
  [[ $(jq -r '.rootfs.diff_ids | join(" ")' "$config") == "sha256:$(gzip -dc "$layer" | sha256sum | cut -d' ' -f1)" ]] ||
    fail "$what: the config's diff_id is not the layer's"
  count=$((count + 1))
  root=$work/image-$count
  mkdir "$root"
  tar -xzf "$layer" -C "$root"
  layer_size=$(stat -c %s "$layer")
}

# check_files: checks that root holds what the image must, from greeter's
# own ELF headers, and sets programs (greeter and its loader) and libraries.
check_files() {
  local loader expected provided queue library found file packages=() package actual wanted
  loader=$(elf_interpreter "$root/greeter")
  [[ -n $loader ]] || {
    fail "$what: no /greeter that names a loader"
    return 1
  }
  expected=(/greeter "$loader")
  programs=(/greeter "$loader")
  libraries=()
  # A name that the loader answers to itself (musl's libc.so is its loader).
  provided=" $(basename "$loader") $(basename "$(readlink -f "$loader")") "
  queue=(/greeter)
  while [[ ${#queue[@]} -gt 0 ]]; do
    for library in $(elf_needed "$root${queue[0]}"); do
      [[ $provided != *" $library "* ]] || continue
      provided+="$library "
      mapfile -t found < <(cd "$root" && find . -name "$library" ! -type d | sed 's/^\.//')
      if [[ ${#found[@]} -ne 1 ]]; then
        fail "$what: $library is not in the image once: ${found[*]}"
        continue
      fi
      expected+=("${found[0]}") libraries+=("${found[0]}") queue+=("${found[0]}")
    done
    queue=("${queue[@]:1}")
  done
  expected+=(/usr/share/doc/greeter/LICENSE)
  cmp -s "$root/usr/share/doc/greeter/LICENSE" "$source_dir/LICENSE" || fail "$what: greeter's LICENSE is not the project's"
  for file in "${programs[@]:1}" "${libraries[@]}"; do
    package_of "$file"
    if [[ -z $owner ]]; then
      fail "$what: $file is of no Debian package here"
      continue
    fi
    cmp -s "$root$file" "$file" || fail "$what: $file is not $owner's"
    [[ " ${packages[*]} " == *" ${owner%%:*} "* ]] || packages+=("${owner%%:*}")
  done
  [[ ${packages[0]-} == "$loader_package" ]] || fail "$what: the loader is of ${packages[0]-no package}, not $loader_package"
  for package in "${packages[@]}"; do
    expected+=("/usr/share/doc/$package/copyright")
    cmp -s "$root/usr/share/doc/$package/copyright" "/usr/share/doc/$package/copyright" ||
      fail "$what: /usr/share/doc/$package/copyright is not the package's"
  done
  actual=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  if [[ $actual == "$wanted" ]]; then
    pass "$what: the image holds $(paste -sd' ' <<<"$actual"), $layer_size bytes gzipped"
  else
    fail "$what: the image holds $(paste -sd' ' <<<"$actual"), not $(paste -sd' ' <<<"$wanted")"
  fi
}

# runs_in_root: root's image, in a root of its layer alone, and without
# each of its programs and libraries in turn.
runs_in_root() {
  local file said
  cp -a "$root" "$work/run"
  in_root "$work/run"
  compare "$what: in a root of its layer alone${qemu:+ under $qemu}" "$status" 0 \
    "$work/out" "$work/greeting" "$work/err" "$work/empty"
  rm -rf "$work/run"
  [[ $roots_only == no ]] || return 0
  # Without a library, the loader says which and exits 127; without the
  # program or the loader, nothing can be run at all.
  for file in "${programs[@]}" "${libraries[@]}"; do
    cp -a "$root" "$work/run"
    rm "$work/run$file"
    in_root "$work/run"
    rm -rf "$work/run"
    if [[ " ${libraries[*]} " == *" $file "* ]]; then
      printf '/greeter: error while loading shared libraries: %s: cannot open shared object file: No such file or directory\n' \
        "$(basename "$file")" >"$work/wanted_err"
      compare "$what: without $file, the loader refuses" "$status" 127 \
        "$work/out" "$work/empty" "$work/err" "$work/wanted_err"
      continue
    fi
    # exec fails on the program (the kernel's ENOENT, for the loader too),
    # or qemu-user, which loads both itself, names the loader it lacks (on
    # standard error; qemu 10 says on standard output that the program is
    # missing, and qemu 7 nothing).
    said="/greeter: No such file or directory"
    [[ -z $qemu ]] || said=${file/#\/greeter/}
    if [[ $status -ne 0 && $(<"$work/out") != *"hello from thread"* &&
    "$(<"$work/out") $(<"$work/err")" == *"$said"* ]]; then
      pass "$what: without $file, it does not start: exited $status and said '$(<"$work/out")$(<"$work/err")'"
    else
      fail "$what: without $file, it exited $status, printed '$(<"$work/out")' and said '$(<"$work/err")'"
    fi
  done
}

# Each image of each tag: its files, and its runs in a root of its layer.
# native_images lists those that this machine's kernel runs, as
# "TAG PLATFORM ROOT CONFIG_DIGEST".
native_images=() foreign=""
count=0
while read -r tag_descriptor; do
  tag=$(jq -r '.annotations["org.opencontainers.image.ref.name"]' <<<"$tag_descriptor")
  libc=glibc loader_package=libc6
  [[ $tag != *-musl ]] || libc=musl loader_package=musl
  blob "$tag_descriptor" application/vnd.oci.image.index.v1+json || continue
  while read -r descriptor; do
    unpack "$descriptor" || continue
    [[ $roots_only == yes ]] || check_files || continue
    runner_of "$platform" "$libc" || continue
    [[ -n $qemu ]] || native_images+=("$tag $platform $root $(jq -r .config.digest "$manifest")")
    [[ -z $qemu || -n $foreign ]] || foreign="$libc $platform $qemu"
    runs_in_root
  done < <(jq -c '.manifests[]' "$blob")
done < <(jq -c '.manifests[]' "$layout/index.json")
[[ $count -gt 0 ]] || fail "the archive has no image"
[[ ${#native_images[@]} -gt 0 ]] || fail "the archive has no image that this machine ($host_machine) runs"

if [[ $roots_only == yes ]]; then native_images=(); fi
# The platforms whose own machine this is: the runtimes' seccomp filters
# name the calls of this machine's own ABI.
own_platforms=" "
for target in "${target_order[@]}"; do
  [[ ${target_machines[$target]%% *} != "$host_machine" ]] || own_platforms+="${target_platform[$target]} "
done

# How each runtime of runtimes.txt is run: the cgroups that it is given
# (unified, under cgroupless; host, under host_cgroups; none, with none and
# no limit), and its options, the first its program.
declare -A runtime_cgroups=([crun]=unified [runc]=host [runsc]=none ["runsc+seccomp"]=none)
# The native images that each runs: every one, or those of this machine's
# own platform alone (gVisor has no 32-bit ABI: "exec format error").
declare -A runtime_images=([crun]=native [runc]=native [runsc]=own ["runsc+seccomp"]=own)
declare -A runtime_command=([crun]=crun [runc]=runc
  [runsc]="runsc --network=none --platform=ptrace --ignore-cgroups"
  ["runsc+seccomp"]="runsc --network=none --platform=ptrace --ignore-cgroups --oci-seccomp")
# runc names the container's cgroups after it, in the machine's own
# hierarchies, where another check may be running at the same time.
container_id=greeter-check-$$

# under RUNTIME AS SETTING ROOT: runs the image of ROOT, its config in
# config, under RUNTIME, as AS and with SETTING as runtimes.txt gives them,
# in a bundle and a state folder that are removed afterwards, as is the
# container. Returns 1, having said why, where it cannot be run here.
under() {
  local runtime=$1 as=$2 setting=$3 bundle=$work/bundle state=$work/state-$1 command wrap=() rules="[]" call limit=""
  read -r -a command <<<"${runtime_command[$runtime]}"
  for call in ${setting//,/ }; do
    case $call in
      -) ;;
      pids=*) limit=${call#pids=} ;;
      *) rules=$(jq -c --arg name "${call%=*}" --argjson errno "${call#*=}" \
        '. + [{names: [$name], action: "SCMP_ACT_ERRNO", errnoRet: $errno}]' <<<"$rules") ;;
    esac
  done
  case ${runtime_cgroups[$runtime]}/${limit:+limit} in
    none/limit)
      fail "$runtime takes no limit here, and runtimes.txt gives it $setting"
      return 1
      ;;
    none/) ;;
    unified/)
      wrap=(cgroupless)
      command+=(--cgroup-manager=disabled)
      ;;
    unified/limit)
      if [[ $(pids_controller) != v2 ]]; then
        skip "$what under $runtime with $setting, since the pids controller is not on this machine's unified cgroups, and $runtime takes a limit there alone"
        return 1
      fi
      wrap=(cgroupless)
      command+=(--cgroup-manager=cgroupfs)
      ;;
    host/*)
      if [[ -n $limit && -z $(pids_controller) ]]; then
        skip "$what under $runtime with $setting, since this machine's kernel has no pids controller"
        return 1
      fi
      wrap=(host_cgroups)
      ;;
  esac
  rm -rf "$bundle" "$state"
  mkdir "$bundle"
  cp -a "$4" "$bundle/rootfs"
  (cd "$bundle" && "${wrap[@]}" "${command[0]}" spec)
  jq --argjson rules "$rules" --arg who "$as" --arg limit "$limit" --slurpfile image "$config" '
    .process.args = $image[0].config.Entrypoint | .process.terminal = false |
    if $who == "root" then .process.user = {uid: 0, gid: 0} | .root.readonly = false
    else ($image[0].config.User | split(":") | map(tonumber)) as [$uid, $gid] |
      .process.user = {uid: $uid, gid: $gid} | .root.readonly = true | .process.noNewPrivileges = true |
      .process.capabilities = {bounding: [], effective: [], inheritable: [], permitted: [], ambient: []} end |
    if ($rules | length) > 0 then .linux.seccomp = {defaultAction: "SCMP_ACT_ALLOW", syscalls: $rules} else . end |
    if $limit != "" then .linux.resources.pids = {limit: ($limit | tonumber)} else . end' \
    "$bundle/config.json" >"$work/config.json" || die "the bundle's config.json could not be made"
  mv "$work/config.json" "$bundle/config.json"
  status=0
  "${wrap[@]}" "${command[@]}" --root="$state" run --bundle "$bundle" "$container_id" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  if "${wrap[@]}" "${command[@]}" --root="$state" list -q 2>/dev/null | grep -qxF "$container_id"; then
    "${wrap[@]}" "${command[@]}" --root="$state" delete --force "$container_id"
  fi
  rm -rf "$bundle" "$state"
}

# Each runtime's cases, on each native image: the filters and limits on
# those of this machine's own platform, the rest as they are.
declare -A runtime_version=()
while read -r runtime pattern as setting glibc_answer musl_answer; do
  program=${runtime%%+*}
  [[ -v runtime_command[$runtime] ]] || die "machine-checks/runtimes.txt names $runtime, which this check does not run"
  if [[ ! -v runtime_version[$runtime] ]]; then
    runtime_version[$runtime]=""
    if ! installed "$program"; then
      skip "the cases of $runtime, since $program is not installed"
      continue
    fi
    runtime_version[$runtime]=$("$program" --version | awk 'NR == 1 { print $3 }')
  fi
  version_here=${runtime_version[$runtime]} holds=no
  IFS=, read -r -a patterns <<<"$pattern"
  for one in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # a pattern
    [[ -z $version_here || $version_here != $one ]] || holds=yes
  done
  [[ $holds == yes ]] || continue
  seen_runtimes+=" $runtime "
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    libc=glibc answer=$glibc_answer
    [[ $tag != *-musl ]] || libc=musl answer=$musl_answer
    [[ ($setting == - && ${runtime_images[$runtime]} == native) || $own_platforms == *" $platform "* ]] || continue
    what="$libc $platform"
    config=$blobs/${config_digest#sha256:}
    under "$runtime" "$as" "$setting" "$root" || continue
    who=$as
    [[ $as == root ]] || who=$(jq -r .config.User "$config")
    what+=" under $runtime $version_here as $who"
    [[ $setting == - ]] || what+=", with $setting"
    answer "$what" "$answer"
  done
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$source_dir/machine-checks/runtimes.txt")
for runtime in "${!runtime_version[@]}"; do
  [[ -z ${runtime_version[$runtime]} || ${seen_runtimes-} == *" $runtime "* ]] ||
    fail "machine-checks/runtimes.txt gives no answers of $runtime ${runtime_version[$runtime]}"
done

# podman, from the archive as it is and from skopeo's docker-archive, each in
# a store of its own, with a containers.conf of the check's own: open files
# and processes limited within this machine's own limits, and crun without
# cgroups, since the one that podman gives a Pod's containers would have crun
# raise its limit of locked memory for a device filter, which root without
# CAP_SYS_RESOURCE cannot.
# architecture PLATFORM: the architecture of an OCI platform.
architecture() {
  local rest=${1#*/}
  printf '%s\n' "${rest%%/*}"
}
# docker_archive TAG PLATFORM: sets docker to skopeo's docker-archive of
# that image, named greeter:TAG as Docker loads it, made once. Returns 1,
# having said why, where it cannot be made.
docker_archive() {
  docker=$work/docker-$1-${2//\//-}.tar
  [[ ! -f $docker ]] || return 0
  if ! installed skopeo; then
    skip "$1 $2 from a docker-archive, since skopeo is not installed"
    return 1
  fi
  skopeo --override-arch "$(architecture "$2")" copy -q "oci-archive:$archive:$1" "docker-archive:$docker:greeter:$1" \
    2>"$work/err" || {
    fail "skopeo's docker-archive of $1 $2: $(<"$work/err")"
    rm -f "$docker"
    return 1
  }
}
podman_run=(run --rm --pull=never --cgroups=disabled --network=none)
mkdir "$work/podman"
printf '#!/bin/sh\nexec crun --cgroup-manager=disabled "$@"\n' >"$work/podman/crun"
chmod +x "$work/podman/crun"
printf '%s\n' '[containers]' 'default_ulimits = ["nofile=1024:1024", "nproc=4096:4096"]' '[engine]' \
  'events_logger = "none"' 'cgroup_manager = "cgroupfs"' 'runtime = "crun"' '[engine.runtimes]' \
  "crun = [\"$work/podman/crun\"]" >"$work/podman/containers.conf"
# in_podman STORE ARG...: podman with its images in STORE.
in_podman() {
  local store=$work/$1
  shift
  CONTAINERS_CONF=$work/podman/containers.conf cgroupless podman --root="$store/root" --runroot="$store/run" \
    --storage-driver=vfs "$@"
}
# podman_runs STORE IMAGE WHAT ARG...: runs IMAGE as its own user and as
# root.
podman_runs() {
  local store=$1 image=$2 what=$3
  shift 3
  status=0
  in_podman "$store" "${podman_run[@]}" "$@" "$image" >"$work/out" 2>"$work/err" || status=$?
  answer "$what, as its own user" 0
  status=0
  in_podman "$store" "${podman_run[@]}" --user 0 "$@" "$image" >"$work/out" 2>"$work/err" || status=$?
  answer "$what, as root" 0
}
# kube_play STORE FILE WHAT: plays FILE, whose images STORE has, and checks
# the log, status and settings of each container, found by its image.
kube_play() {
  local store=$1 file=$2 what=$3 tag libc container oci_config
  in_podman "$store" kube play --network=none "$file" >/dev/null 2>"$work/err" ||
    {
      fail "$what: podman kube play: $(<"$work/err")"
      return 0
    }
  for tag in "$version" "$version-musl"; do
    libc=glibc
    [[ $tag == "$version" ]] || libc=musl
    # podman 5's filter of ancestors takes greeter:1.0.0 for greeter:1.0.0-musl too.
    container=$(in_podman "$store" ps -a --format '{{.Names}} {{.Image}}' |
      awk -v image="docker.io/library/greeter:$tag" '$2 == image { print $1 }')
    [[ $container =~ ^[^[:space:]]+$ ]] || {
      fail "$what: not one container of greeter:$tag, but '$container'"
      continue
    }
    status=$(in_podman "$store" wait "$container")
    in_podman "$store" logs "$container" >"$work/out" 2>"$work/err"
    answer "$what, its $libc container" 0
    read -r user readonly caps options oci_config < <(in_podman "$store" inspect --format \
      '{{.Config.User}} {{.HostConfig.ReadonlyRootfs}} {{json .EffectiveCaps}} {{json .HostConfig.SecurityOpt}} {{.OCIConfigPath}}' \
      "$container")
    # podman's default seccomp profile refuses what it does not allow.
    if [[ "$user $readonly $caps $options $(jq -r .linux.seccomp.defaultAction "$oci_config")" == '65532:65532 true null ["no-new-privileges"] SCMP_ACT_ERRNO' ]]; then
      pass "$what, its $libc container: user 65532:65532, a read-only root, no capabilities, no new privileges, podman's seccomp profile"
    else
      fail "$what, its $libc container: user $user, read-only $readonly, capabilities $caps, options $options, seccomp $(jq -c .linux.seccomp.defaultAction "$oci_config")"
    fi
  done
  mapfile -t -O "${#pod_ids[@]}" pod_ids < <(in_podman "$store" pod ps -q --no-trunc)
  in_podman "$store" kube down "$file" >/dev/null
}
pod_ids=()
if [[ ${#native_images[@]} -eq 0 ]]; then
  :
elif ! installed podman || ! installed crun; then
  skip "podman, from the archive and from skopeo's docker-archive, since podman or crun is not installed"
else
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    id=$(in_podman store pull -q --arch="$(architecture "$platform")" "oci-archive:$archive:$tag" 2>"$work/err") ||
      {
        fail "podman pull of $tag $platform: $(<"$work/err")"
        continue
      }
    [[ $(in_podman store image inspect --format '{{.Architecture}} {{.RepoTags}}' "$id") == "$(architecture "$platform") [docker.io/library/greeter:$tag]" ]] ||
      fail "podman took another image than $platform from $tag, or named it otherwise than greeter:$tag"
    podman_runs store "$id" "$tag $platform under podman"
  done
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    docker_archive "$tag" "$platform" || continue
    rm -rf "$work/loaded"
    in_podman loaded load -q -i "$docker" >/dev/null 2>"$work/err" ||
      {
        fail "podman load of the docker-archive of $tag $platform: $(<"$work/err")"
        continue
      }
    # skopeo names it as Docker would, in docker.io/library.
    [[ sha256:$(in_podman loaded image inspect --format '{{.Id}}' "docker.io/library/greeter:$tag") == "$config_digest" ]] ||
      fail "podman loaded another image than $tag $platform from the docker-archive"
    podman_runs loaded "docker.io/library/greeter:$tag" "$tag $platform from skopeo's docker-archive, loaded by podman" \
      --arch="$(architecture "$platform")"
  done
  # The Pod, of the images of this machine's own platform that the store
  # now has; podman's infra container is catatonit's.
  if [[ ! -f $pod ]]; then
    fail "there is no $(basename "$pod") beside the archive"
  elif ! installed catatonit; then
    skip "the Pod, since catatonit is not installed"
  else
    # podman makes the cgroup that holds its Pods' cgroups, and leaves it.
    leave_parent=no
    if cgroupless test -d /sys/fs/cgroup/libpod_parent; then leave_parent=yes; fi
    kube_play store "$pod" "the Pod under podman kube play"
    # The same Pod as a Job's template, where podman reads Jobs.
    podman_version=$(podman version --format '{{.Client.Version}}')
    if [[ $(printf '%s\n' 5.3 "$podman_version" | sort -V | head -n 1) != 5.3 ]]; then
      skip "the Pod as a Job, since podman $podman_version reads no Jobs (5.3 does)"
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
      left=$(cgroupless find /sys/fs/cgroup/libpod_parent -name "*$id*" 2>/dev/null || true)
      [[ -z $left ]] || fail "podman left the cgroups of a Pod: $left"
    done
    if [[ $leave_parent == no ]] && cgroupless test -d /sys/fs/cgroup/libpod_parent; then
      cgroupless rmdir /sys/fs/cgroup/libpod_parent 2>/dev/null || true
    fi
  fi
fi

# containerd, of the check's own: its root, state and socket in the work
# folder, its cgroups as runc takes them, and no Kubernetes plugin. It and
# its shims are ended by their process ids, and its mounts undone, before
# the work folder goes, and so are the cgroups that runc made for it.
containerd_dir=$work/containerd containerd_job="" containerd_pid="" ctr_namespace=greeter-check-$$
start_containerd() {
  local tries=0
  mkdir "$containerd_dir"
  printf '%s\n' 'version = 2' "root = \"$containerd_dir/root\"" "state = \"$containerd_dir/state\"" \
    'disabled_plugins = ["io.containerd.grpc.v1.cri"]' '[grpc]' "  address = \"$containerd_dir/socket\"" \
    >"$containerd_dir/config.toml"
  # The process that says its id becomes containerd.
  # shellcheck disable=SC2016 # expanded by that shell
  host_cgroups sh -c 'echo $$ >"$1" && exec containerd --config "$2"' sh "$containerd_dir/pid" \
    "$containerd_dir/config.toml" >"$containerd_dir/log" 2>&1 &
  containerd_job=$!
  until in_ctr version >/dev/null 2>&1; do
    [[ -z $containerd_pid && -s $containerd_dir/pid ]] && containerd_pid=$(<"$containerd_dir/pid")
    if ! kill -0 "$containerd_job" 2>/dev/null || [[ $tries -ge 300 ]]; then
      fail "containerd did not start: $(tail -n 3 "$containerd_dir/log")"
      return 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
}
end_containerd() {
  local file mount
  [[ -n $containerd_job ]] || return 0
  while read -r file; do kill "$(<"$file")" 2>/dev/null || true; done < <(find "$containerd_dir/state" -name shim.pid)
  [[ -n $containerd_pid ]] || containerd_pid=$(cat "$containerd_dir/pid" 2>/dev/null || true)
  [[ -z $containerd_pid ]] || kill "$containerd_pid" 2>/dev/null || true
  wait "$containerd_job" 2>/dev/null || true
  containerd_job="" containerd_pid=""
  # runc leaves the cgroup of each namespace, empty, in every hierarchy.
  host_cgroups find /sys/fs/cgroup -maxdepth 2 -type d -name "$ctr_namespace-*" -delete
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
  answer "$2 $3 under containerd, $4" 0
}
if [[ ${#native_images[@]} -eq 0 ]]; then
  :
elif ! installed containerd || ! installed runc; then
  skip "containerd, since containerd or runc is not installed"
elif start_containerd; then
  if in_ctr -n "$ctr_namespace-archive" images import --all-platforms --snapshotter native "$archive" >/dev/null 2>"$work/err"; then
    for image in "${native_images[@]}"; do
      read -r tag platform root config_digest <<<"$image"
      ctr_run "$ctr_namespace-archive" "$tag" "$platform" "from the archive"
    done
  else
    fail "ctr images import of the archive: $(<"$work/err")"
  fi
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    docker_archive "$tag" "$platform" || continue
    in_ctr -n "$ctr_namespace-docker" images import --snapshotter native "$docker" >/dev/null 2>"$work/err" ||
      {
        fail "ctr images import of the docker-archive of $tag $platform: $(<"$work/err")"
        continue
      }
    ctr_run "$ctr_namespace-docker" "$tag" "$platform" "from skopeo's docker-archive"
  done
  end_containerd
fi

# The check's own failures, on a scratch copy of it and of the tables: a
# platform whose row names no emulator fails rather than skips, and so does
# a qemu-user that is found and fails.
# scratch_check WHAT WANTED [ENV...]: the copy's runs in roots must fail and
# say WANTED.
scratch_check() {
  local what=$1 wanted=$2
  shift 2
  status=0
  env "$@" bash "$work/scratch/machine-checks/oci.sh" --roots-only "$archive" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status -eq 1 && $(<"$work/err") == *"FAIL: $wanted"* ]]; then
    pass "$what, the check fails: $wanted"
  else
    fail "$what, the check exited $status and said '$(<"$work/err")', not 'FAIL: $wanted'"
  fi
}
if [[ $roots_only == no && -n $foreign ]]; then
  read -r libc platform qemu <<<"$foreign"
  mkdir -p "$work/scratch/machine-checks" "$work/stub"
  cp "$source_dir/machine-checks/"{oci.sh,lib.sh,tables.sh,runtimes.txt} "$work/scratch/machine-checks/"
  cp "$source_dir/"{CMakeLists.txt,LICENSE,releases.txt} "$work/scratch/"
  # The columns by the names of the table's head.
  awk -v platform="$platform" -v libc="$libc" '
    $1 == "#" && $2 == "target" { for (i = 2; i <= NF; i++) column[$i] = i - 1 }
    $1 !~ /^#/ && $(column["libc"]) == libc && $(column["platform"]) == platform { $(column["emulator"]) = "-" }
    { print }' "$source_dir/targets.txt" >"$work/scratch/targets.txt"
  scratch_check "Where the row of $libc $platform names no emulator" "$libc $platform: the row of"
  cp "$source_dir/targets.txt" "$work/scratch/targets.txt"
  printf '#!/bin/sh\nexit 3\n' >"$work/stub/$qemu"
  chmod +x "$work/stub/$qemu"
  scratch_check "Where $qemu fails" "$libc $platform: in a root of its layer alone under $qemu: exited" \
    PATH="$work/stub:$PATH"
fi

if [[ $failures -gt 0 ]]; then
  printf '%d failed\n' "$failures" >&2
  exit 1
fi
if [[ $skips -gt 0 ]]; then
  printf 'what ran of %s passed; %d skipped, as said above\n' "$name" "$skips"
else
  printf 'all passed of %s\n' "$name"
fi
