#!/usr/bin/env bash
# Builds, tests and packages greeter for the targets of targets.txt that ship
# on this Debian release, from clean build trees, and gathers what they ship
# in build/release/ with a SHA256SUMS over it: the Debian package of every
# glibc target, the Windows ZIPs, the tarballs for musl and WebAssembly, the
# OCI image archive of the glibc and musl builds with a Pod of its images,
# the source tarball, and a bill of materials of them all
# (packaging/sbom.sh).
#
# With --sign, it also signs SHA256SUMS and publishes the Debian packages as
# a signed APT repository in build/release/apt/ (see packaging/sign.sh).
#
# Usage: bash packaging/release.sh [--sign KEY] [--untested | --built] [TARGET...]
#   KEY         a secret key of the GnuPG keyring (GNUPGHOME is honoured)
#   --untested  the same files without running the tests: for a second
#               build whose tests would only repeat those of the first
#   --built     package the build trees that machine-checks/matrix.sh
#               --release has just built and tested, as they are
#   TARGET      a target of targets.txt that ships on this Debian release.
#               Without one, every such target. Each is built with the
#               compiler of its packages (its row's first), tested and
#               packaged as the target-package workflow does; what ships of
#               it is what its build's row.sh names.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
# step WHAT COMMAND...: runs COMMAND, or stops the release with WHAT.
step() {
  local what=$1
  shift
  "$@" || fail "the release stopped: $what failed"
}

key="" build=tested
while [[ ${1-} == --* ]]; do
  case $1 in
    --sign)
      [[ $# -ge 2 ]] || fail "--sign needs the key to sign with"
      key=$2
      shift
      ;;
    --untested) build=untested ;;
    --built) build=built ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
epoch=$(greeter_epoch)
if [[ -n $key ]]; then bash packaging/sign.sh check "$key" "$epoch"; fi
mapfile -t shipping < <(shipping_targets)
targets=("$@")
for target in "${targets[@]}"; do
  [[ " ${shipping[*]} " == *" $target "* ]] || fail "'$target' is no target that ships on this release: ${shipping[*]}"
done
[[ $# -gt 0 ]] || targets=("${shipping[@]}")

packages=() images=() builds=()
host=$(host_target)
rm -rf build/release
for target in "${targets[@]}"; do
  compiler=${target_package_compiler[$target]}
  dir=build/$target-$compiler
  export GREETER_TARGET_TRIPLET=$target GREETER_TARGET_COMPILER=$compiler
  case $build in
    tested)
      rm -rf "$dir"
      step "the package of $target" cmake --workflow --preset target-package
      ;;
    untested)
      rm -rf "$dir"
      step "configuring $target" cmake --preset target
      step "building $target" cmake --build --preset target
      step "the package of $target" cpack --preset target
      ;;
    built)
      [[ -f $dir/CMakeCache.txt ]] || fail "$dir holds no build of $target: run machine-checks/matrix.sh --release first"
      step "the package of $target" cpack --preset target
      ;;
  esac
  load_row "$dir"
  [[ -f $dir/packages/$row_package_file ]] || fail "the package of $target, $dir/packages/$row_package_file, was not made"
  packages+=("$dir/packages/$row_package_file") builds+=("$dir")
  if [[ " $row_ships " == *" oci "* ]]; then images+=("$dir"); fi
  # The source tarball, from the host's own build.
  if [[ $target == "$host" ]]; then
    step "the source tarball" cpack --config "$dir/CPackSourceConfig.cmake" -B "$dir/packages"
    packages+=("$dir/packages/greeter-$row_version.tar.gz")
  fi
done

mkdir build/release
cp "${packages[@]}" build/release/
# The container images, of the same builds.
if [[ ${#images[@]} -gt 0 ]]; then step "the OCI images" bash packaging/oci.sh --output build/release "${images[@]}"; fi
if [[ -n $key ]]; then step "exporting the key" bash packaging/sign.sh keyring "$key" "$epoch" build/release; fi
# What each file holds, which SHA256SUMS lists and so signs.
step "the bill of materials" bash packaging/sbom.sh build/release "${builds[@]}"
# The list of files is read in full before SHA256SUMS is made, so that the
# sums never list themselves.
(cd build/release && mapfile -t files < <(printf '%s\n' * | LC_ALL=C sort) &&
  LC_ALL=C sha256sum -- "${files[@]}" >SHA256SUMS)
if [[ -n $key ]]; then
  step "signing" bash packaging/sign.sh sign "$key" "$epoch" build/release
else
  printf 'Not signed: no SHA256SUMS.asc and no APT repository, since no key was given with --sign\n'
fi
printf 'The release, in build/release/:\n'
(cd build/release && LC_ALL=C sha256sum -c SHA256SUMS)
if [[ -n $key ]]; then
  (cd build/release && gpgv --keyring ./greeter-archive-keyring.gpg SHA256SUMS.asc SHA256SUMS)
  printf 'The APT repository, in build/release/apt/:\n'
  (cd build/release/apt && find . -type f | LC_ALL=C sort)
fi
