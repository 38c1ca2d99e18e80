#!/usr/bin/env bash
# Makes greeter-VERSION-oci.tar, an OCI image layout in a tar (what skopeo
# and podman call an oci-archive), from the release's own build trees. It
# has two tags:
#   VERSION       an index of the glibc images, one per platform
#   VERSION-musl  an index of the musl images, one per platform
# Each image is one layer on nothing (FROM scratch): /greeter, as
# `cmake --install BUILD_DIR --strip` installs it, the loader that its
# PT_INTERP names, each library that it and its libraries name (NEEDED), at
# the path where Debian's package of the target's architecture has it, which
# is where the loader looks in a root with no loader cache, and the licences:
# greeter's own LICENSE in /usr/share/doc/greeter/ and the copyright file of
# each Debian package that a file came from, in /usr/share/doc/PACKAGE/. The
# entrypoint is /greeter.
#
# Beside it goes greeter-VERSION-pod.yaml, a Pod of both tags (see
# packaging/pod.sh).
#
# Usage: bash packaging/oci.sh [--output DIR] PLATFORM=BUILD_DIR...
#   DIR        where the archive goes; build/release by default
#   PLATFORM   the image's platform as OCI names it: OS/ARCHITECTURE[/VARIANT],
#              such as linux/amd64, linux/arm/v7 or linux/ppc64le
#   BUILD_DIR  a configured and built tree of greeter for that platform
# The C library of an image is the one that the built program's loader
# belongs to: musl's loader makes a musl image, glibc's a glibc image, so the
# same platform may be given once for each. The platform is checked against
# the Debian architecture of the loader's package. The images of a tag are
# listed in the order given.
#
# The archive repeats to the same bytes from any checkout path, umask, user
# and time zone: every file has the release's time (SOURCE_DATE_EPOCH, or the
# release date in CMakeLists.txt, as the packages take it), root as owner, a
# mode that only says whether it is executable, and the tars list their files
# in name order.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$1" >&2
  exit 1
}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

output=build/release
if [[ ${1-} == --output ]]; then
  [[ $# -ge 2 ]] || fail "--output needs a directory"
  output=$2
  shift 2
fi
[[ $# -gt 0 ]] || fail "usage: oci.sh [--output DIR] PLATFORM=BUILD_DIR..."
for tool in readelf dpkg dpkg-architecture jq sha256sum gzip tar cmake; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$source_dir/shell/tables.sh"
epoch=$(greeter_epoch)
[[ $epoch =~ ^[0-9]+$ ]] || fail "the release's time, '$epoch', is not a number of seconds"
created=$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%SZ)
export LC_ALL=C TZ=UTC0

# The OCI platform of each Debian architecture, as targets.txt gives it.
read_targets
declare -A platform_of=()
# shellcheck disable=SC2154 # read_targets fills them
for target in "${target_order[@]}"; do
  [[ -z ${target_platform[$target]} ]] || platform_of[${target_arch[$target]}]=${target_platform[$target]}
done

work=$(mktemp -d)
trap 'if [[ $BASHPID == "$$" ]]; then rm -rf "$work"; fi' EXIT
layout=$work/layout
blobs=$layout/blobs/sha256
mkdir -p "$blobs"

# These set variables rather than print, so that a failure stops the script
# rather than a subshell.

# blob FILE: moves FILE into the layout under its digest, and sets digest
# and size to its descriptor's.
blob() {
  digest=sha256:$(sha256sum "$1" | cut -d' ' -f1)
  size=$(stat -c %s "$1")
  mv "$1" "$blobs/${digest#sha256:}"
}

# take ROOT PATH [AS]: copies the file at PATH of this machine (following
# links) into ROOT, at AS or where its package has it, and sets owner to
# that Debian package, PACKAGE:ARCH, and path to where it went.
take() {
  package_of "$2"
  [[ -n $owner ]] || fail "$2 is no file of an installed Debian package"
  path=${3:-$owned_as}
  mkdir -p "$1$(dirname "$path")"
  cp -L "$2" "$1$path"
}

version=""
declare -A seen=() images=()
index=0
for argument in "$@"; do
  [[ $argument == *=* ]] || fail "'$argument' is not PLATFORM=BUILD_DIR"
  platform=${argument%%=*} build=${argument#*=}
  [[ $platform =~ ^([a-z0-9]+)/([a-z0-9]+)(/([a-z0-9]+))?$ ]] ||
    fail "'$platform' is not an OCI platform, OS/ARCHITECTURE[/VARIANT]"
  os=${BASH_REMATCH[1]} architecture=${BASH_REMATCH[2]} variant=${BASH_REMATCH[4]}
  [[ -f $build/CMakeCache.txt ]] || fail "$build is no configured build tree"
  tree_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [[ -z $version || $version == "$tree_version" ]] ||
    fail "$build is of greeter $tree_version, and the trees before it of $version"
  version=$tree_version

  index=$((index + 1))
  prefix=$work/install-$index root=$work/root-$index
  cmake --install "$build" --strip --prefix "$prefix" >/dev/null ||
    fail "cmake --install $build failed: is it built?"
  mkdir "$root"
  cp "$prefix/bin/greeter" "$root/greeter"

  loader=$(elf_interpreter "$root/greeter")
  [[ -n $loader ]] || fail "greeter of $build names no loader"
  [[ -e $loader ]] || fail "the loader of $build, $loader, is not installed here (its C library of its architecture)"
  # At the path that the program names, where the kernel looks for it.
  take "$root" "$loader" "$loader"
  package=${owner%%:*} debian_architecture=${owner#*:}
  case $package in
    musl) libc=musl ;;
    libc6) libc=glibc ;;
    *) fail "the loader of $build, $loader, is of $owner, neither glibc's libc6 nor musl" ;;
  esac
  [[ ${platform_of[$debian_architecture]-} == "$platform" ]] ||
    fail "$build is built for $debian_architecture (${platform_of[$debian_architecture]-no OCI platform}), not $platform"
  [[ -z ${seen["$libc $platform"]-} ]] || fail "$platform is given twice for $libc"
  seen["$libc $platform"]=yes
  packages=("$package")
  multiarch=$(dpkg-architecture -a "$debian_architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)

  # The libraries, and theirs in turn. A library under the loader's own
  # name, or that of the file its path links to (musl's libc.so), is the
  # loader.
  provided=("$(basename "$loader")" "$(basename "$(readlink -f "$loader")")")
  queue=("$root/greeter")
  while [[ ${#queue[@]} -gt 0 ]]; do
    file=${queue[0]} queue=("${queue[@]:1}")
    for library in $(elf_needed "$file"); do
      [[ " ${provided[*]} " != *" $library "* ]] || continue
      provided+=("$library")
      path=""
      for dir in "/lib/$multiarch" "/usr/lib/$multiarch"; do
        if [[ -e $dir/$library ]]; then
          path=$dir/$library
          break
        fi
      done
      [[ -n $path ]] || fail "$library, which $build needs, is not installed for $debian_architecture"
      take "$root" "$path"
      [[ ${owner#*:} == "$debian_architecture" ]] || fail "$path is of $owner, not of $debian_architecture"
      [[ " ${packages[*]} " == *" ${owner%%:*} "* ]] || packages+=("${owner%%:*}")
      queue+=("$root$path")
    done
  done

  mkdir -p "$root/usr/share/doc/greeter"
  cp "$source_dir/LICENSE" "$root/usr/share/doc/greeter/LICENSE"
  for package in "${packages[@]}"; do
    # Some are links to another package's folder (libgcc-s1's to
    # gcc-12-base's): the image holds the file under the package's own name.
    [[ -f /usr/share/doc/$package/copyright ]] || fail "/usr/share/doc/$package/copyright was not found"
    mkdir -p "$root/usr/share/doc/$package"
    cp -L "/usr/share/doc/$package/copyright" "$root/usr/share/doc/$package/copyright"
  done

  chmod -R u=rwX,go=rX "$root"
  mapfile -t entries < <(cd "$root" && printf '%s\n' * | sort)
  tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --directory "$root" "${entries[@]}" >"$work/layer.tar"
  diff_id=sha256:$(sha256sum "$work/layer.tar" | cut -d' ' -f1)
  gzip -9n <"$work/layer.tar" >"$work/layer.tar.gz"
  blob "$work/layer.tar.gz"
  layer_digest=$digest layer_size=$size

  platform_json=$(jq -cn --arg os "$os" --arg architecture "$architecture" --arg variant "$variant" \
    '{architecture: $architecture, os: $os} + (if $variant == "" then {} else {variant: $variant} end)')
  jq -cn --argjson platform "$platform_json" --arg created "$created" --arg diff_id "$diff_id" \
    '{created: $created} + $platform + {config: {User: "65532:65532", Entrypoint: ["/greeter"]},
      rootfs: {type: "layers", diff_ids: [$diff_id]}}' >"$work/config.json"
  blob "$work/config.json"
  config_digest=$digest config_size=$size
  jq -cn --arg config "$config_digest" --argjson config_size "$config_size" \
    --arg layer "$layer_digest" --argjson layer_size "$layer_size" \
    '{schemaVersion: 2, mediaType: "application/vnd.oci.image.manifest.v1+json",
      config: {mediaType: "application/vnd.oci.image.config.v1+json", digest: $config, size: $config_size},
      layers: [{mediaType: "application/vnd.oci.image.layer.v1.tar+gzip", digest: $layer, size: $layer_size}]}' \
    >"$work/manifest.json"
  blob "$work/manifest.json"
  manifest_digest=$digest manifest_size=$size
  images[$libc]+=$(jq -cn --arg digest "$manifest_digest" --argjson size "$manifest_size" \
    --argjson platform "$platform_json" \
    '{mediaType: "application/vnd.oci.image.manifest.v1+json", digest: $digest, size: $size,
      platform: $platform}')$'\n'
  printf '%s %s: %s, %d bytes gzipped\n' "$libc" "$platform" \
    "$(cd "$root" && find . -type f | sed 's/^\.//' | sort | paste -sd ' ')" "$layer_size"
done

# One index per C library, tagged in the layout's own index.
tags=""
for libc in glibc musl; do
  [[ -n ${images[$libc]-} ]] || continue
  tag=$version
  [[ $libc == glibc ]] || tag=$version-$libc
  jq -cs '{schemaVersion: 2, mediaType: "application/vnd.oci.image.index.v1+json", manifests: .}' \
    <<<"${images[$libc]}" >"$work/index.json"
  blob "$work/index.json"
  # ref.name is the tag that oci-archive:FILE:TAG selects; containerd and
  # podman name the image by io.containerd.image.name, in full as Docker
  # and Kubernetes spell greeter:TAG.
  tags+=$(jq -cn --arg digest "$digest" --argjson size "$size" --arg tag "$tag" \
    '{mediaType: "application/vnd.oci.image.index.v1+json", digest: $digest, size: $size,
      annotations: {"io.containerd.image.name": ("docker.io/library/greeter:" + $tag),
        "org.opencontainers.image.ref.name": $tag}}')$'\n'
done
jq -cs '{schemaVersion: 2, mediaType: "application/vnd.oci.image.index.v1+json", manifests: .}' \
  <<<"$tags" >"$layout/index.json"
printf '{"imageLayoutVersion":"1.0.0"}\n' >"$layout/oci-layout"

chmod -R u=rwX,go=rX "$layout"
mkdir -p "$output"
archive=$output/greeter-$version-oci.tar
tar --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  --directory "$layout" blobs index.json oci-layout >"$work/archive.tar"
mv "$work/archive.tar" "$archive"
bash "$source_dir/packaging/pod.sh" "$version" >"$output/greeter-$version-pod.yaml"
printf '%s: tags %s\n' "$archive" "$(jq -r '[.manifests[].annotations["org.opencontainers.image.ref.name"]] | join(" and ")' "$layout/index.json")"
