#!/usr/bin/env bash
# Checks the layout of the archive that machine-checks/oci.sh has unpacked
# in UNPACKED/layout, and unpacks each image whose descriptors hold, for the
# checks after it: every blob is named by its digest, every descriptor gives
# its blob's media type and size, the tags are VERSION (glibc) and
# VERSION-musl, which containerd and podman name greeter:VERSION and
# greeter:VERSION-musl, and each image is one layer whose config names its
# index entry's platform, the entrypoint /greeter, the user 65532:65532 and
# its layer's diff_id. It lists the images in UNPACKED/images (see
# common.sh), each with its target: the index entry's annotation
# greeter.target, or the manifest's; where neither names one, the first
# row of targets.txt of its platform and C library (glibc, or musl for a
# tag that ends in -musl).
#
# Usage: bash machine-checks/image/layout.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/layout.sh UNPACKED"
image_check_start "$1"

# follow_descriptor WHAT DESCRIPTOR MEDIA_TYPE: sets blob_path to the blob
# that DESCRIPTOR (JSON) names, once its media type and size are checked;
# fails the case WHAT otherwise.
follow_descriptor() {
  local digest size type
  digest=$(jq -r .digest <<<"$2") size=$(jq -r .size <<<"$2") type=$(jq -r .mediaType <<<"$2")
  blob_path=$blobs/${digest#sha256:}
  if [[ $type != "$3" ]]; then
    case_failed "$1"
    diag "$digest is a $type, not a $3"
  elif [[ ! -f $blob_path ]]; then
    case_failed "$1"
    diag "no blob $digest"
  elif [[ $(stat -c %s "$blob_path") != "$size" ]]; then
    case_failed "$1"
    diag "blob $digest is not of $size bytes"
  else
    return 0
  fi
  return 1
}

# check_layout: the blobs by their digests, the layout's version, and the
# tags and their names.
check_layout() {
  local misnamed=() file tags wanted
  for file in "$blobs"/*; do
    [[ $(sha256sum "$file" | cut -d' ' -f1) == "$(basename "$file")" ]] || misnamed+=("$(basename "$file")")
  done
  if [[ ${#misnamed[@]} -eq 0 ]]; then
    case_passed "every blob is named by its digest"
  else
    case_failed "every blob is named by its digest"
    diag "not named by its digest: ${misnamed[*]}"
  fi
  if [[ $(<"$layout/oci-layout") == '{"imageLayoutVersion":"1.0.0"}' ]]; then
    case_passed "oci-layout is of version 1.0.0"
  else
    case_failed "oci-layout is of version 1.0.0"
    diag "it is $(<"$layout/oci-layout")"
  fi
  tags=$(jq -r '[.manifests[].annotations | .["org.opencontainers.image.ref.name"] + "=" + .["io.containerd.image.name"]]
    | sort | join(" ")' "$layout/index.json")
  wanted=$(jq -rn --arg version "$version" '[$version, $version + "-musl"] | map(. + "=docker.io/library/greeter:" + .) | sort | join(" ")')
  if [[ $tags == "$wanted" ]]; then
    case_passed "the tags and their names are $wanted"
  else
    case_failed "the tags and their names are $wanted"
    diag "they are '$tags'"
  fi
}

# target_of DESCRIPTOR MANIFEST LIBC PLATFORM: sets target to the image's
# row of targets.txt, as its annotations name it or, where they do not, as
# its platform and C library find it; - where neither does.
target_of() {
  local row
  target=$(jq -r '.annotations["greeter.target"] // empty' <<<"$1")
  [[ -n $target ]] || target=$(jq -r '.annotations["greeter.target"] // empty' "$2")
  [[ -z $target ]] || return 0
  target=-
  for row in "${target_order[@]}"; do
    if [[ ${target_platform[$row]} == "$4" && ${target_libc[$row]} == "$3" ]]; then
      target=$row
      return 0
    fi
  done
}

# check_image TAG DESCRIPTOR: the image that DESCRIPTOR (JSON, of TAG's
# index) names: its manifest, config and layer, unpacked into a root of its
# own and listed in UNPACKED/images.
check_image() {
  local tag=$1 descriptor=$2 platform libc what manifest config layer wrong root
  platform=$(jq -r '.platform | [.os, .architecture, .variant // empty] | join("/")' <<<"$descriptor")
  libc=glibc
  [[ $tag != *-musl ]] || libc=musl
  what="$libc $platform"
  follow_descriptor "$what: its manifest is as its descriptor says" "$descriptor" \
    application/vnd.oci.image.manifest.v1+json || return 0
  manifest=$blob_path
  follow_descriptor "$what: its config is as its descriptor says" "$(jq -c .config "$manifest")" \
    application/vnd.oci.image.config.v1+json || return 0
  config=$blob_path
  if [[ $(jq -r '.layers | length' "$manifest") != 1 ]]; then
    case_failed "$what: one layer"
    return 0
  fi
  follow_descriptor "$what: its layer is as its descriptor says" "$(jq -c '.layers[0]' "$manifest")" \
    application/vnd.oci.image.layer.v1.tar+gzip || return 0
  layer=$blob_path
  target_of "$descriptor" "$manifest" "$libc" "$platform"
  # A target that the image names says which C library it has.
  if [[ -v target_libc[$target] ]]; then
    libc=${target_libc[$target]}
    what="$libc $platform"
  fi
  wrong=()
  [[ $(jq -c '.platform' <<<"$descriptor") == "$(jq -c '{architecture, os} + if .variant then {variant} else {} end' "$config")" ]] ||
    wrong+=("the config names the platform $(jq -c '{os, architecture, variant}' "$config")")
  [[ $(jq -c .config.Entrypoint "$config") == '["/greeter"]' ]] || wrong+=("the entrypoint is not /greeter")
  [[ $(jq -r .config.User "$config") == 65532:65532 ]] || wrong+=("the user is not 65532:65532")
  [[ $(jq -r '.rootfs.diff_ids | join(" ")' "$config") == "sha256:$(gzip -dc "$layer" 2>/dev/null | sha256sum | cut -d' ' -f1)" ]] ||
    wrong+=("the config's diff_id is not the layer's")
  [[ ! -v target_platform[$target] || ${target_platform[$target]} == "$platform" ]] ||
    wrong+=("its target, $target, is of ${target_platform[$target]:-no platform}")
  if [[ ${#wrong[@]} -eq 0 ]]; then
    case_passed "$what: its config names its platform, the entrypoint /greeter, the user 65532:65532 and its layer"
  else
    case_failed "$what: its config names its platform, the entrypoint /greeter, the user 65532:65532 and its layer"
    diag "${wrong[@]}"
  fi
  count=$((count + 1))
  root=$unpacked/image-$count
  rm -rf "$root"
  mkdir "$root"
  if ! tar -xzf "$layer" -C "$root" 2>"$work/err"; then
    case_failed "$what: its layer unpacks"
    diag "$(<"$work/err")"
    return 0
  fi
  printf '%s %s %s %s %s %s %s\n' "$tag" "$libc" "$platform" "$target" "$config" "$(stat -c %s "$layer")" "$root" \
    >>"$unpacked/images"
}

count=0
: >"$unpacked/images"
check_layout
while read -r tag_descriptor; do
  tag=$(jq -r '.annotations["org.opencontainers.image.ref.name"]' <<<"$tag_descriptor")
  follow_descriptor "the index of $tag is as its descriptor says" "$tag_descriptor" \
    application/vnd.oci.image.index.v1+json || continue
  while read -r descriptor; do check_image "$tag" "$descriptor"; done < <(jq -c '.manifests[]' "$blob_path")
done < <(jq -c '.manifests[]' "$layout/index.json")
[[ $count -gt 0 ]] || case_failed "the archive has an image"
tap_end
