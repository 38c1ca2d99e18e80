#!/usr/bin/env bash
# Builds, tests and packages greeter for its platforms from clean build trees,
# and gathers the packages in build/release/ with a SHA256SUMS over them: the
# Debian package of every Linux platform, the Windows ZIP and the source
# tarball.
#
# Usage: bash packaging/release.sh [PRESET...]
#   PRESET  a Linux cross preset, such as linux-aarch64. Without one, every
#           Linux platform whose architecture this Debian release has. The
#           amd64 package, the ZIP and the tarball are always made.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }
# step WHAT COMMAND...: runs COMMAND, or stops the release with WHAT.
step() { local what=$1; shift; "$@" || fail "the release stopped: $what failed"; }

cross=(linux-aarch64 linux-armel linux-armhf linux-ppc64el linux-riscv64 linux-s390x)
presets=("$@")
for preset in "${presets[@]}"; do
  [[ " ${cross[*]} " == *" $preset "* ]] || fail "'$preset' is not a Linux cross preset: ${cross[*]}"
done
[[ $# -gt 0 ]] || presets=("${cross[@]}")

for preset in release default windows "${presets[@]}"; do rm -rf "build/$preset"; done
step "the amd64 package and the source tarball" cmake --workflow --preset package
step "the Windows ZIP" cmake --workflow --preset windows-package
packages=(build/default/packages/*.deb build/default/packages/*.tar.gz build/windows/packages/*.zip)

# cached VARIABLE PRESET: the value that configuring PRESET cached.
cached() { sed -n "s/^$1:INTERNAL=//p" "build/$2/CMakeCache.txt"; }
for preset in "${presets[@]}"; do
  step "configuring $preset" cmake --preset "$preset"
  unavailable=$(cached GREETER_DEB_UNAVAILABLE "$preset")
  if [[ -n $unavailable && $# -eq 0 ]]; then
    printf 'Leaving out %s: %s\n' "$preset" "$unavailable"
    continue
  fi
  reason=$unavailable$(cached GREETER_DEB_MISSING "$preset")
  [[ -z $reason ]] || fail "no package for $preset: $reason"
  step "the package of $preset" cmake --workflow --preset "$preset-package"
  packages+=("build/$preset"/packages/*.deb)
done

mkdir build/release
cp "${packages[@]}" build/release/
(cd build/release && printf '%s\n' * | LC_ALL=C sort | LC_ALL=C xargs sha256sum -- >SHA256SUMS)
printf 'The release, in build/release/:\n'
(cd build/release && LC_ALL=C sha256sum -c SHA256SUMS)
