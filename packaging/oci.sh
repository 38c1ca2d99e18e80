#!/usr/bin/env bash
# Makes greeter-VERSION-oci.tar, an OCI image layout in a tar (what skopeo
# and podman call an oci-archive), from the release's own build trees. It
# has two tags:
#   VERSION       an index of the glibc images, one per platform
#   VERSION-musl  an index of the musl images, one per platform
# Each image is packaging/Containerfile, built by buildah for its platform
# from the root that packaging/image_root.sh gathers from its build tree:
# one layer on nothing (FROM scratch) with greeter, its loader and
# libraries and the licences, the entrypoint /greeter and the user
# 65532:65532. Each entry of a tag's index is annotated with its tag
# (org.opencontainers.image.ref.name), its platform (greeter.platform, as
# its row gives it) and its row of targets.txt (greeter.target).
#
# Beside it goes greeter-VERSION-pod.yaml, a Pod of both tags (see
# packaging/pod.sh).
#
# Usage: bash packaging/oci.sh [--output DIR] BUILD_DIR...
#   DIR        where the archive goes; build/release by default
#   BUILD_DIR  a configured and built tree of greeter of a target whose row
#              of targets.txt has an OCI platform (linux/amd64, linux/arm/v7,
#              linux/ppc64le...)
# Each image is of the row that its build carries: its platform, its C
# library (a musl row makes a musl image, a glibc row a glibc image, so a
# platform may come once for each) and its version. The images of a tag are
# listed in the order given.
#
# The archive repeats to the same bytes from any checkout path, umask, user
# and time zone: the images and every file have the release's time
# (SOURCE_DATE_EPOCH, or the release date in CMakeLists.txt, as the packages
# take it), root as owner, a mode that only says whether it is executable,
# and the tars list their files in name order. buildah works in a store of
# its own, in a temporary folder that goes when the script ends.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$source_dir/shell/tables.sh"

output=build/release
if [[ ${1-} == --output ]]; then
  [[ $# -ge 2 ]] || fail "--output needs a directory"
  output=$2
  shift 2
fi
[[ $# -gt 0 ]] || fail "usage: oci.sh [--output DIR] BUILD_DIR..."
for tool in buildah jq tar; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done

epoch=$(greeter_epoch)
[[ $epoch =~ ^[0-9]+$ ]] || fail "the release's time, '$epoch', is not a number of seconds"
export LC_ALL=C TZ=UTC0

new_work
layout=$work/layout
# A store of the build's own, which needs no configuration of the machine's
# and no particular file system (vfs copies where overlay would mount).
buildah=(buildah --root "$work/store/root" --runroot "$work/store/run" --storage-driver vfs)

version=""
declare -A seen=()
tags=()
index=0
for build in "$@"; do
  load_row "$build"
  # shellcheck disable=SC2154 # load_row sets them
  platform=$row_platform libc=$row_libc row=$row_target
  [[ $platform =~ ^[a-z0-9]+/[a-z0-9]+(/[a-z0-9]+)?$ ]] ||
    fail "$build is of $row, whose row of targets.txt has no OCI platform, OS/ARCHITECTURE[/VARIANT]"
  # shellcheck disable=SC2154
  [[ -z $version || $version == "$row_version" ]] ||
    fail "$build is of greeter $row_version, and the trees before it of $version"
  version=$row_version
  [[ -z ${seen["$libc $platform"]-} ]] || fail "$platform is given twice for $libc"
  seen["$libc $platform"]=yes

  index=$((index + 1))
  root=$work/root-$index
  # It holds the build's files to its row.
  bash "$source_dir/packaging/image_root.sh" "$build" "$root"
  tag=$version
  [[ $libc == glibc ]] || tag=$version-$libc
  [[ " ${tags[*]} " == *" $tag "* ]] || tags+=("$tag")

  # The Containerfile says what it can; buildah's own additions, which
  # today's images never had, are left out here: its history (with the
  # digest of the build context), its version as a label and the PATH that
  # it gives an image from nothing.
  "${buildah[@]}" build --quiet --platform "$platform" --timestamp "$epoch" --omit-history \
    --identity-label=false --unsetenv PATH --file "$source_dir/packaging/Containerfile" \
    --iidfile "$work/image-id" --manifest "greeter:$tag" "$root" >/dev/null
  "${buildah[@]}" manifest annotate --annotation "org.opencontainers.image.ref.name=$tag" \
    --annotation "greeter.platform=$platform" --annotation "greeter.target=$row" \
    "greeter:$tag" "$(sed "s/^sha256://" "$work/image-id")" >/dev/null
  printf '%s %s: %s\n' "$libc" "$platform" "$(cd "$root" && find . -type f | sed 's/^\.//' | sort | paste -sd ' ')"
done

# Each tag's index into the one layout; buildah names the tag
# (org.opencontainers.image.ref.name), and containerd and podman name the
# image by io.containerd.image.name, in full as Docker and Kubernetes spell
# greeter:TAG.
for tag in "${tags[@]}"; do
  "${buildah[@]}" manifest push --quiet --all --format oci "greeter:$tag" "oci:$layout:$tag"
done

# buildah 1.28 writes the variant v7 into the config of every arm image,
# whatever --platform says, while its index entry has the right one. The
# config takes its entry's platform here, and the manifest and the index
# above it their new digests.
blobs=$layout/blobs/sha256
# store_blob FILE: moves FILE into the layout under its digest, and sets digest
# and size to its descriptor's. It sets variables rather than printing, so
# that a failure stops the script.
store_blob() {
  digest=sha256:$(sha256sum "$1" | cut -d' ' -f1)
  size=$(stat -c %s "$1")
  mv "$1" "$blobs/${digest#sha256:}"
}
# shellcheck disable=SC2016 # jq's variables
platform_of_config='{architecture, os} + if .variant then {variant} else {} end'
mapfile -t tag_digests < <(jq -r '.manifests[].digest' "$layout/index.json")
for tag_digest in "${tag_digests[@]}"; do
  tag_index=$blobs/${tag_digest#sha256:}
  mapfile -t entries < <(jq -c '.manifests[]' "$tag_index")
  changed=no
  for number in "${!entries[@]}"; do
    manifest=$blobs/$(jq -r '.digest | ltrimstr("sha256:")' <<<"${entries[number]}")
    config=$blobs/$(jq -r '.config.digest | ltrimstr("sha256:")' "$manifest")
    wanted=$(jq -c .platform <<<"${entries[number]}")
    [[ $(jq -c "$platform_of_config" "$config") != "$wanted" ]] || continue
    jq -c --argjson platform "$wanted" '.architecture = $platform.architecture | .os = $platform.os
      | if $platform.variant then .variant = $platform.variant else del(.variant) end' "$config" >"$work/config.json"
    store_blob "$work/config.json"
    jq -c --arg digest "$digest" --argjson size "$size" '.config.digest = $digest | .config.size = $size' \
      "$manifest" >"$work/manifest.json"
    store_blob "$work/manifest.json"
    entries[number]=$(jq -c --arg digest "$digest" --argjson size "$size" '.digest = $digest | .size = $size' \
      <<<"${entries[number]}")
    changed=yes
  done
  [[ $changed == yes ]] || continue
  printf '%s\n' "${entries[@]}" | jq -cs --slurpfile index "$tag_index" '$index[0] + {manifests: .}' >"$work/index.json"
  store_blob "$work/index.json"
  jq -c --arg old "$tag_digest" --arg digest "$digest" --argjson size "$size" \
    '.manifests |= map(if .digest == $old then .digest = $digest | .size = $size else . end)' \
    "$layout/index.json" >"$work/index.json"
  mv "$work/index.json" "$layout/index.json"
done
# The blobs that nothing names any more go.
named=" "
tag_list=$(jq -r '.manifests[].digest' "$layout/index.json")
for tag_digest in $tag_list; do
  named+="${tag_digest#sha256:} "
  images=$(jq -r '.manifests[].digest' "$blobs/${tag_digest#sha256:}")
  for image in $images; do
    parts=$(jq -r '.config.digest, .layers[].digest' "$blobs/${image#sha256:}")
    for part in $image $parts; do named+="${part#sha256:} "; done
  done
done
for file in "$blobs"/*; do
  [[ $named == *" $(basename "$file") "* ]] || rm "$file"
done

jq -c '{schemaVersion: 2, mediaType: "application/vnd.oci.image.index.v1+json",
  manifests: [.manifests[] | .annotations = {"io.containerd.image.name":
    ("docker.io/library/greeter:" + .annotations["org.opencontainers.image.ref.name"])} + .annotations]}' \
  "$layout/index.json" >"$work/index.json"
mv "$work/index.json" "$layout/index.json"
# buildah's has a space, which the layout's never had.
printf '{"imageLayoutVersion":"1.0.0"}\n' >"$layout/oci-layout"

chmod -R u=rwX,go=rX "$layout"
mkdir -p "$output"
archive=$output/greeter-$version-oci.tar
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  --directory "$layout" blobs index.json oci-layout >"$work/archive.tar"
mv "$work/archive.tar" "$archive"
bash "$source_dir/packaging/pod.sh" "$version" >"$output/greeter-$version-pod.yaml"
printf '%s: tags %s\n' "$archive" "$(jq -r '[.manifests[].annotations["org.opencontainers.image.ref.name"]] | join(" and ")' "$layout/index.json")"
