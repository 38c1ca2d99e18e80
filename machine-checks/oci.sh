#!/usr/bin/env bash
# Checks the release's OCI image archive, greeter-VERSION-oci.tar, as root:
# - every blob is named by its digest, and every descriptor gives its blob's
#   size; the tags are VERSION (glibc) and VERSION-musl;
# - each image is one layer whose config names its index entry's platform
#   and the entrypoint /greeter, and whose files are exactly greeter, its
#   loader, the libraries that they name (Debian's own files, as this
#   machine has them) and the licences: greeter's LICENSE and the copyright
#   file of each Debian package that a file came from;
# - each image runs in a root of its layer alone and prints the greeting
#   (exact bytes, empty standard error, status 0), another machine's under
#   its static qemu-user copied into the root, which then takes no library
#   of this machine; with any one program or library taken out, it does not
#   start;
# - the images that this machine's kernel runs also run under crun and
#   podman; under crun, a seccomp filter that fails the clone calls gives
#   the exit and the message of the table below; and skopeo's docker-archive
#   of them loads into podman and runs.
# What cannot be checked here (no qemu-user-static of a platform, no crun,
# podman or skopeo) is reported as skipped, with the reason.
#
# Usage: bash machine-checks/oci.sh ARCHIVE
# Exits 0 where everything that ran passed, 1 otherwise.
set -euo pipefail

[[ $# -eq 1 ]] || { echo "usage: machine-checks/oci.sh ARCHIVE" >&2; exit 1; }
[[ $EUID -eq 0 ]] || { echo "FAIL: machine-checks/oci.sh runs as root: it enters roots and mounts" >&2; exit 1; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
archive=$(realpath "$1")
export LC_ALL=C

failures=0 skips=0
pass() { printf 'passed: %s\n' "$1"; }
fail() { printf 'FAIL: %s\n' "$1" >&2; failures=$((failures + 1)); }
skip() { printf 'skipped: %s\n' "$1"; skips=$((skips + 1)); }
die() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

for tool in jq readelf sha256sum unshare dpkg; do command -v "$tool" >/dev/null || die "$tool was not found"; done
name=$(basename "$archive")
[[ $name =~ ^greeter-(.+)-oci\.tar$ ]] || die "$name is not named greeter-VERSION-oci.tar"
version=${BASH_REMATCH[1]}

work=$(mktemp -d)
trap 'if [[ $BASHPID == "$$" ]]; then rm -rf "$work"; fi' EXIT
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

# cgroupless COMMAND...: runs COMMAND where /sys/fs/cgroup is the unified
# hierarchy alone, in a mount namespace of its own: crun and podman refuse a
# machine whose cgroups are hybrid (version 1 beside version 2), and the
# runs ask for no cgroup of their own.
cgroupless() {
  unshare --mount --propagation private sh -c 'mount -t cgroup2 cgroup2 /sys/fs/cgroup && exec "$@"' sh "$@"
}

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
  [[ $type == "$2" ]] || { fail "$digest is a $type, not a $2"; return 1; }
  [[ -f $blob ]] || { fail "no blob $digest"; return 1; }
  [[ $(stat -c %s "$blob") == "$size" ]] || { fail "blob $digest is not of $size bytes"; return 1; }
}
[[ $(<"$layout/oci-layout") == '{"imageLayoutVersion":"1.0.0"}' ]] || fail "oci-layout is not of version 1.0.0"
tags=$(jq -r '[.manifests[].annotations["org.opencontainers.image.ref.name"]] | sort | join(" ")' "$layout/index.json")
[[ $tags == "$version $version-musl" ]] || fail "the tags are '$tags', not '$version $version-musl'"

host_machine=$(uname -m)
declare -A native=([x86_64]="linux/amd64 linux/386" [aarch64]="linux/arm64 linux/arm/v7")
# The qemu-user of each platform.
declare -A qemu_of=([linux/amd64]=x86_64 [linux/386]=i386 [linux/arm64]=aarch64 [linux/arm/v5]=arm
  [linux/arm/v7]=arm [linux/ppc64le]=ppc64le [linux/s390x]=s390x [linux/mips64le]=mips64el
  [linux/mipsle]=mipsel [linux/riscv64]=riscv64)

# Each image of each tag: its files, and its runs in a root of its layer.
images=()
count=0
while read -r tag_descriptor; do
  tag=$(jq -r '.annotations["org.opencontainers.image.ref.name"]' <<<"$tag_descriptor")
  libc=glibc loader_package=libc6
  [[ $tag != *-musl ]] || libc=musl loader_package=musl
  blob "$tag_descriptor" application/vnd.oci.image.index.v1+json || continue
  index=$blob
  while read -r descriptor; do
    platform=$(jq -r '.platform | [.os, .architecture, .variant // empty] | join("/")' <<<"$descriptor")
    what="$libc $platform"
    blob "$descriptor" application/vnd.oci.image.manifest.v1+json || continue
    manifest=$blob
    blob "$(jq -c .config "$manifest")" application/vnd.oci.image.config.v1+json || continue
    config=$blob
    [[ $(jq -r '.layers | length' "$manifest") == 1 ]] || { fail "$what: not one layer"; continue; }
    blob "$(jq -c '.layers[0]' "$manifest")" application/vnd.oci.image.layer.v1.tar+gzip || continue
    layer=$blob
    [[ $(jq -c '.platform' <<<"$descriptor") == "$(jq -c '{architecture, os} + if .variant then {variant} else {} end' "$config")" ]] ||
      fail "$what: the config names the platform $(jq -c '{os, architecture, variant}' "$config")"
    [[ $(jq -c .config.Entrypoint "$config") == '["/greeter"]' ]] || fail "$what: the entrypoint is not /greeter"
    [[ $(jq -r '.rootfs.diff_ids | join(" ")' "$config") == "sha256:$(gzip -dc "$layer" | sha256sum | cut -d' ' -f1)" ]] ||
      fail "$what: the config's diff_id is not the layer's"

    count=$((count + 1))
    root=$work/image-$count
    mkdir "$root"
    tar -xzf "$layer" -C "$root"

    # What the image must hold, from greeter's own ELF headers.
    loader=$(readelf -l "$root/greeter" 2>/dev/null | sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' || true)
    [[ -n $loader ]] || { fail "$what: no /greeter that names a loader"; continue; }
    expected=(/greeter "$loader")
    programs=(/greeter "$loader")
    libraries=()
    # A name that the loader answers to itself (musl's libc.so is its loader).
    provided=" $(basename "$loader") $(basename "$(readlink -f "$loader")") "
    queue=(/greeter)
    while [[ ${#queue[@]} -gt 0 ]]; do
      for library in $(readelf -d "$root${queue[0]}" | sed -n 's/^.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p'); do
        [[ $provided != *" $library "* ]] || continue
        provided+="$library "
        mapfile -t found < <(cd "$root" && find . -name "$library" ! -type d | sed 's/^\.//')
        if [[ ${#found[@]} -ne 1 ]]; then fail "$what: $library is not in the image once: ${found[*]}"; continue; fi
        expected+=("${found[0]}") libraries+=("${found[0]}") queue+=("${found[0]}")
      done
      queue=("${queue[@]:1}")
    done
    expected+=(/usr/share/doc/greeter/LICENSE)
    cmp -s "$root/usr/share/doc/greeter/LICENSE" "$source_dir/LICENSE" || fail "$what: greeter's LICENSE is not the project's"
    packages=()
    for file in "${programs[@]:1}" "${libraries[@]}"; do
      # Under its own name or, on a merged /usr, its other one.
      owner=""
      for path in "$file" "/usr$file" "${file#/usr}"; do
        owner=$(dpkg -S "$path" 2>/dev/null | sed -n "s|^\([^ ,]*\): $path\$|\1|p" || true)
        [[ -z $owner ]] || break
      done
      if [[ -z $owner ]]; then fail "$what: $file is of no Debian package here"; continue; fi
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
      pass "$what: the image holds $(paste -sd' ' <<<"$actual"), $(stat -c %s "$layer") bytes gzipped"
    else
      fail "$what: the image holds $(paste -sd' ' <<<"$actual"), not $(paste -sd' ' <<<"$wanted")"
    fi

    # The runs in a root of the layer alone.
    command=(/greeter)
    if [[ " ${native[$host_machine]-} " != *" $platform "* ]]; then
      qemu=qemu-${qemu_of[$platform]-none}-static
      if ! command -v "$qemu" >/dev/null; then
        skip "$what: no run in its root, since $qemu, from qemu-user-static, was not found"
        continue
      fi
      command=(/qemu /greeter)
    fi
    images+=("$tag $platform $root $(jq -r .config.digest "$manifest")")
    # in_root ROOT: runs the image's command in ROOT alone.
    in_root() {
      if [[ ${command[0]} == /qemu ]]; then cp "$(command -v "$qemu")" "$1/qemu"; fi
      status=0
      env -i unshare --fork --pid --mount --root="$1" "${command[@]}" >"$work/out" 2>"$work/err" || status=$?
    }
    cp -a "$root" "$work/run"
    in_root "$work/run"
    compare "$what: in a root of its layer alone${qemu:+ under $qemu}" "$status" 0 \
      "$work/out" "$work/greeting" "$work/err" "$work/empty"
    rm -rf "$work/run"
    # Without a library, the loader says which and exits 127; without the
    # program or the loader, nothing can be run at all.
    for file in "${programs[@]}" "${libraries[@]}"; do
      cp -a "$root" "$work/run"
      rm "$work/run$file"
      in_root "$work/run"
      if [[ " ${libraries[*]} " == *" $file "* ]]; then
        printf '/greeter: error while loading shared libraries: %s: cannot open shared object file: No such file or directory\n' \
          "$(basename "$file")" >"$work/wanted_err"
        compare "$what: without $file, the loader refuses" "$status" 127 \
          "$work/out" "$work/empty" "$work/err" "$work/wanted_err"
        rm -rf "$work/run"
        continue
      fi
      # exec fails on the program (the kernel's ENOENT, for the loader too),
      # or qemu-user, which loads both itself, names the loader it lacks (on
      # standard error; qemu 10 says on standard output that the program is
      # missing, and qemu 7 nothing).
      said="/greeter: No such file or directory"
      [[ ${command[0]} != /qemu ]] || said=${file/#\/greeter/}
      if [[ $status -ne 0 && $(<"$work/out") != *"hello from thread"* &&
        "$(<"$work/out") $(<"$work/err")" == *"$said"* ]]; then
        pass "$what: without $file, it does not start: exited $status and said '$(<"$work/out")$(<"$work/err")'"
      else
        fail "$what: without $file, it exited $status, printed '$(<"$work/out")' and said '$(<"$work/err")'"
      fi
      rm -rf "$work/run"
    done
    unset qemu
  done < <(jq -c '.manifests[]' "$index")
done < <(jq -c '.manifests[]' "$layout/index.json")
[[ $count -gt 0 ]] || fail "the archive has no image"

# crun, on a bundle of each native image, with a seccomp filter where one is given.
seccomp_cases=(
  # clone calls that fail, as errno numbers|glibc's status|glibc's standard error|musl's status|musl's standard error
  "clone3=1|1|greeter: cannot start the worker thread: Operation not permitted|0|"
  "clone3=38|0||0|"
  "clone3=38 clone=1|1|greeter: cannot start the worker thread: Operation not permitted|1|greeter: cannot start the worker thread: Resource temporarily unavailable"
)
# under_crun ROOT [NAME=ERRNO...]: runs the image of ROOT under crun, with the
# system calls NAME failing with ERRNO.
under_crun() {
  local bundle=$work/bundle rules="[]" call
  # A state folder of its own for each run: crun 1.21 keeps the filters it
  # has compiled there, and took one that failed clone3 with another errno
  # for this one.
  rm -rf "$bundle" "$work/crun"
  mkdir "$bundle"
  cp -a "$1" "$bundle/rootfs"
  shift
  for call in "$@"; do
    rules=$(jq -c --arg name "${call%=*}" --argjson errno "${call#*=}" \
      '. + [{names: [$name], action: "SCMP_ACT_ERRNO", errnoRet: $errno}]' <<<"$rules")
  done
  (cd "$bundle" && cgroupless crun spec)
  jq --argjson rules "$rules" '.process.args = ["/greeter"] | .process.terminal = false | .root.readonly = false |
    if ($rules | length) > 0 then .linux.seccomp = {defaultAction: "SCMP_ACT_ALLOW", syscalls: $rules} else . end' \
    "$bundle/config.json" >"$work/config.json"
  mv "$work/config.json" "$bundle/config.json"
  status=0
  cgroupless crun --root="$work/crun" --cgroup-manager=disabled run --bundle "$bundle" greeter-check \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
}
native_images=()
for image in "${images[@]}"; do
  read -r tag platform root config_digest <<<"$image"
  [[ " ${native[$host_machine]-} " != *" $platform "* ]] || native_images+=("$image")
done
[[ ${#native_images[@]} -gt 0 ]] || fail "the archive has no image of this machine ($host_machine) to run under crun and podman"
if ! command -v crun >/dev/null; then
  skip "crun and its seccomp filters, since crun was not found"
else
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    libc=glibc
    [[ $tag != *-musl ]] || libc=musl
    under_crun "$root"
    compare "$libc $platform under crun" "$status" 0 "$work/out" "$work/greeting" "$work/err" "$work/empty"
    # The filter's calls are those of this machine's own ABI.
    [[ $platform == "${native[$host_machine]%% *}" ]] || continue
    for case in "${seccomp_cases[@]}"; do
      IFS='|' read -r calls glibc_status glibc_err musl_status musl_err <<<"$case"
      if [[ $libc == glibc ]]; then wanted_status=$glibc_status wanted_err=$glibc_err; else
        wanted_status=$musl_status wanted_err=$musl_err; fi
      # shellcheck disable=SC2086 # the calls are words
      under_crun "$root" $calls
      if [[ $wanted_status -eq 0 ]]; then cp "$work/greeting" "$work/wanted_out"; else : >"$work/wanted_out"; fi
      if [[ -n $wanted_err ]]; then printf '%s\n' "$wanted_err" >"$work/wanted_err"; else : >"$work/wanted_err"; fi
      compare "$libc $platform under crun, with $calls failing (errno)" "$status" "$wanted_status" \
        "$work/out" "$work/wanted_out" "$work/err" "$work/wanted_err"
    done
  done
fi

# podman, from the archive as it is and from skopeo's docker-archive, each in
# a store of its own.
podman_run=(run --rm --pull=never --cgroups=disabled --network=none --ulimit nofile=1024:1024 --ulimit nproc=4096:4096)
# in_podman STORE ARG...: podman with its images in STORE.
in_podman() {
  local store=$work/$1
  shift
  cgroupless podman --root="$store/root" --runroot="$store/run" --storage-driver=vfs --cgroup-manager=cgroupfs \
    --events-backend=none --runtime=crun "$@"
}
if ! command -v podman >/dev/null || ! command -v crun >/dev/null; then
  skip "podman, from the archive and from skopeo's docker-archive, since podman or crun was not found"
else
  for image in "${native_images[@]}"; do
    read -r tag platform root config_digest <<<"$image"
    architecture=${platform#*/} architecture=${architecture%%/*}
    id=$(in_podman store pull -q --arch="$architecture" "oci-archive:$archive:$tag" 2>"$work/err") ||
      { fail "podman pull of $tag $platform: $(<"$work/err")"; continue; }
    [[ $(in_podman store image inspect --format '{{.Architecture}}' "$id") == "$architecture" ]] ||
      fail "podman took another image than $platform from $tag"
    status=0
    in_podman store "${podman_run[@]}" "$id" >"$work/out" 2>"$work/err" || status=$?
    compare "$tag $platform under podman" "$status" 0 "$work/out" "$work/greeting" "$work/err" "$work/empty"
  done
  if ! command -v skopeo >/dev/null; then
    skip "the docker-archive, since skopeo was not found"
  else
    for image in "${native_images[@]}"; do
      read -r tag platform root config_digest <<<"$image"
      architecture=${platform#*/} architecture=${architecture%%/*}
      rm -rf "$work/docker.tar" "$work/loaded"
      skopeo --override-arch "$architecture" copy -q "oci-archive:$archive:$tag" \
        "docker-archive:$work/docker.tar:greeter:$tag" 2>"$work/err" ||
        { fail "skopeo's docker-archive of $tag $platform: $(<"$work/err")"; continue; }
      in_podman loaded load -q -i "$work/docker.tar" >/dev/null 2>"$work/err" ||
        { fail "podman load of the docker-archive of $tag $platform: $(<"$work/err")"; continue; }
      # skopeo names it as Docker would, in docker.io/library.
      [[ sha256:$(in_podman loaded image inspect --format '{{.Id}}' "docker.io/library/greeter:$tag") == "$config_digest" ]] ||
        fail "podman loaded another image than $tag $platform from the docker-archive"
      status=0
      in_podman loaded "${podman_run[@]}" --arch="$architecture" "docker.io/library/greeter:$tag" >"$work/out" 2>"$work/err" || status=$?
      compare "$tag $platform from skopeo's docker-archive, loaded by podman" "$status" 0 \
        "$work/out" "$work/greeting" "$work/err" "$work/empty"
    done
  fi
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
