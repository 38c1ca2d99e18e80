#!/usr/bin/env bash
# Writes the release's bill of materials, greeter-VERSION.cdx.json in
# RELEASE_DIR, in CycloneDX 1.5 JSON: each file of the release with its
# SHA-256 (but SHA256SUMS, its signature and the bill itself), and in each
# the components that it holds, with their versions and licences: greeter;
# the Debian package of each library that it ships, with its source package
# and version; the parts of Emscripten that the WebAssembly build links in;
# and in the OCI archive each image, whose packages are read from the
# records in its layer (/var/lib/dpkg/status.d/). What greeter needs of
# each, in the same file, is a dependency of its own. Its serial number is
# made from the release's files and its time is the release's, so that it
# repeats to the same bytes. packaging/release.sh runs it before SHA256SUMS,
# which lists it.
#
# Usage: bash packaging/sbom.sh RELEASE_DIR BUILD_DIR...
#   BUILD_DIR  the build tree of each package of the release

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$source_dir/shell/tables.sh"
[[ $# -ge 2 ]] || fail "usage: sbom.sh RELEASE_DIR BUILD_DIR..."
release=$1
shift
for tool in jq sha256sum tar dpkg-query; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done
export LC_ALL=C
# The version, as the first build's row carries it.
load_row "$1"
version=$row_version
epoch=$(greeter_epoch)
sbom=greeter-$version.cdx.json
new_work

# The licence of each Debian source package that the release ships files of,
# as an SPDX expression: a new one stops the bill until it is named here.
# Emscripten's parts are named by the paragraph of its copyright file that
# packaging/emscripten_notices.awk ships for each (the build's
# emscripten-copyright.txt): "*" is its own code and JavaScript runtime.
licence_of_source() {
  case $1 in
    glibc) licence="LGPL-2.1-or-later" ;;
    gcc-[0-9]*) licence="GPL-3.0-or-later WITH GCC-exception-3.1" ;;
    musl) licence="MIT" ;;
    mingw-w64) licence="MIT AND BSD-3-Clause" ;;
    emscripten) licence="MIT OR NCSA" ;;
    *) fail "no licence is known for the Debian source package $1: name it in packaging/sbom.sh" ;;
  esac
}
emscripten_parts=(
  "*	runtime	MIT OR NCSA"
  "system/lib/libc/musl/*	musl	MIT"
  "system/lib/compiler-rt/*	compiler-rt	Apache-2.0 WITH LLVM-exception"
  "system/lib/dlmalloc.c	dlmalloc	CC0-1.0"
)

# Each component is one JSON object a line in $work/FILE.components, the
# dependencies in $work/FILE.dependencies.
# greeter_component REF: greeter itself.
greeter_component() {
  jq -cn --arg ref "$1" --arg version "$version" '{type: "application", "bom-ref": $ref, name: "greeter",
    version: $version, licenses: [{expression: "MIT"}], purl: ("pkg:generic/greeter@" + $version)}'
}
# debian_component REF RECORD: the Debian package that RECORD (what
# package_record prints) says, with its source and licence.
debian_component() {
  local name package_version architecture source
  name=$(sed -n 's/^Package: //p' <<<"$2")
  package_version=$(sed -n 's/^Version: //p' <<<"$2")
  architecture=$(sed -n 's/^Architecture: //p' <<<"$2")
  source=$(sed -n 's/^Source: //p' <<<"$2")
  [[ -n $name && -n $package_version && -n $architecture && -n $source ]] || fail "an incomplete package record: $2"
  licence_of_source "${source%% *}"
  jq -cn --arg ref "$1" --arg name "$name" --arg version "$package_version" --arg arch "$architecture" \
    --arg source "$source" --arg licence "$licence" '{type: "library", "bom-ref": $ref, name: $name, version: $version,
      licenses: [{expression: $licence}],
      purl: ("pkg:deb/debian/" + $name + "@" + ($version | @uri) + "?arch=" + $arch),
      properties: [{name: "debian:source", value: $source}]}'
}
# record_of PATH: the record of the installed Debian package that has PATH.
record_of() {
  package_of "$(readlink -f "$1")"
  [[ -n $owner ]] || fail "$1 is no file of an installed Debian package"
  package_record "$owner"
}
# depends FILE FROM TO...: FROM, in FILE, needs each TO.
depends() {
  local file=$1 from=$2
  shift 2
  printf '%s\n' "$@" | jq -cR --arg ref "$from" '[., inputs] as $on | {ref: $ref, dependsOn: $on}' \
    >>"$work/$file.dependencies"
}
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# The files made from the build trees.
for build in "$@"; do
  load_row "$build"
  # shellcheck disable=SC2154 # load_row sets them
  file=$row_package_file
  [[ -f $release/$file ]] || fail "$release holds no $file, the package of $build"
  greeter_component "$file#greeter" >"$work/$file.components"
  case $row_libc in
    mingw-w64)
      dll=$(cache_value "$build" GREETER_WINPTHREAD_DLL)
      debian_component "$file#libwinpthread" "$(record_of "$dll")" >>"$work/$file.components"
      depends "$file" "$file#greeter" "$file#libwinpthread"
      ;;
    emscripten)
      copyright=$(cache_value "$build" GREETER_EMSCRIPTEN_COPYRIGHT)
      debian_component "$file#emscripten" "$(record_of "$copyright")" >"$work/emscripten"
      parts=()
      for part in "${emscripten_parts[@]}"; do
        IFS=$'\t' read -r pattern name licence <<<"$part"
        awk -v p="$pattern" 'BEGIN { RS = ""; FS = "[ \t\n]+" } /^Files:/ { for (i = 2; i <= NF && $i !~ /:$/; i++) if ($i == p) found = 1 }
          END { exit !found }' "$build/emscripten-copyright.txt" ||
          fail "$build/emscripten-copyright.txt has no paragraph of $pattern, Emscripten's $name"
        parts+=("$(jq -cn --arg ref "$file#emscripten/$name" --arg name "$name" --arg licence "$licence" \
          --arg pattern "$pattern" --slurpfile package "$work/emscripten" '{type: "library", "bom-ref": $ref,
            group: "emscripten", name: $name, version: $package[0].version, licenses: [{expression: $licence}],
            properties: [{name: "emscripten:files", value: $pattern}]}')")
      done
      printf '%s\n' "${parts[@]}" | jq -cs --slurpfile package "$work/emscripten" '$package[0] + {components: .}' \
        >>"$work/$file.components"
      mapfile -t refs < <(printf '%s\n' "${parts[@]}" | jq -r '."bom-ref"')
      depends "$file" "$file#greeter" "${refs[@]}"
      ;;
  esac
  # The source tarball, from the host's own build.
  if [[ -f $release/greeter-$version.tar.gz && $row_target == "$(host_target)" ]]; then
    greeter_component "greeter-$version.tar.gz#greeter" >"$work/greeter-$version.tar.gz.components"
  fi
done

# The images of the OCI archive: each tag's index names an image of each
# platform, whose one layer holds the records of its packages.
archive=greeter-$version-oci.tar
if [[ -f $release/$archive ]]; then
  mkdir "$work/oci"
  tar -xf "$release/$archive" -C "$work/oci"
  blob() { printf '%s\n' "$work/oci/blobs/sha256/${1#sha256:}"; }
  : >"$work/$archive.components"
  while read -r tag tag_digest; do
    while read -r platform manifest; do
      image="$archive#$tag/$platform"
      layer=$(jq -r '.layers[0].digest' "$(blob "$manifest")")
      mkdir -p "$work/layer" && rm -rf "$work/layer"/*
      tar -xzf "$(blob "$layer")" -C "$work/layer"
      inside=("$(greeter_component "$image#greeter")")
      refs=()
      for record in "$work/layer/var/lib/dpkg/status.d"/*; do
        [[ -f $record ]] || fail "the image $tag $platform has no package records"
        inside+=("$(debian_component "$image#$(basename "$record")" "$(<"$record")")")
        refs+=("$image#$(basename "$record")")
      done
      # The image's licence is that of all it holds.
      printf '%s\n' "${inside[@]}" | jq -cs --arg ref "$image" --arg tag "$tag" --arg platform "$platform" \
        '{type: "container", "bom-ref": $ref, name: ("greeter:" + $tag + " " + $platform), version: $tag,
          licenses: [{expression: [.[].licenses[].expression] | unique
            | map(if test(" ") then "(" + . + ")" else . end) | join(" AND ")}],
          properties: [{name: "oci:platform", value: $platform}], components: .}' >>"$work/$archive.components"
      depends "$archive" "$image#greeter" "${refs[@]}"
    done < <(jq -r '.manifests[] | [.platform.os + "/" + .platform.architecture + (if .platform.variant then "/" + .platform.variant else "" end), .digest] | @tsv' "$(blob "$tag_digest")")
  done < <(jq -r '.manifests[] | [.annotations["org.opencontainers.image.ref.name"], .digest] | @tsv' "$work/oci/index.json")
fi

# Every file at the top of the release, in name order, with what it holds.
mapfile -t files < <(cd "$release" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc ! -name "$sbom" -printf '%P\n' | sort)
: >"$work/files"
for file in "${files[@]}"; do
  [[ -f $work/$file.components ]] || : >"$work/$file.components"
  [[ -f $work/$file.dependencies ]] || : >"$work/$file.dependencies"
  sum=$(sha256sum "$release/$file" | cut -d' ' -f1)
  printf '%s  %s\n' "$sum" "$file" >>"$work/sums"
  jq -cs --arg name "$file" --arg sum "$sum" '{type: "file", "bom-ref": $name, name: $name,
    hashes: [{alg: "SHA-256", content: $sum}]} + if length > 0 then {components: .} else {} end' \
    "$work/$file.components" >>"$work/files"
  cat "$work/$file.dependencies" >>"$work/dependencies"
done

# The serial number, a UUID made from the sums of the release's files and
# its time; the form of a name-based one (version 5), which the schema asks.
hash=$( (printf '%s\n' "$epoch" && cat "$work/sums") | sha256sum | cut -c1-32)
variant=$(printf '%x' $(((0x${hash:16:1} & 3) | 8)))
serial=urn:uuid:${hash:0:8}-${hash:8:4}-5${hash:13:3}-$variant${hash:17:3}-${hash:20:12}
timestamp=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
touch "$work/dependencies"
jq -s --arg serial "$serial" --arg timestamp "$timestamp" --arg version "$version" \
  --slurpfile dependencies "$work/dependencies" '{
    "$schema": "http://cyclonedx.org/schema/bom-1.5.schema.json",
    bomFormat: "CycloneDX", specVersion: "1.5", serialNumber: $serial, version: 1,
    metadata: {timestamp: $timestamp, component: {type: "application", "bom-ref": "greeter", name: "greeter",
      version: $version, licenses: [{expression: "MIT"}]}},
    components: ., dependencies: $dependencies}' "$work/files" >"$work/sbom.json"
mv "$work/sbom.json" "$release/$sbom"
printf '%s: %d files\n' "$release/$sbom" "${#files[@]}"
