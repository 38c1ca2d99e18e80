#!/usr/bin/env bash
# Builds, tests and packages greeter for its platforms from clean build trees,
# and gathers the packages in build/release/ with a SHA256SUMS over them: the
# Debian package of every Linux platform, the Windows ZIP, the tarballs for
# musl and the source tarball.
#
# With --sign, it also signs SHA256SUMS and publishes the Debian packages as
# a signed APT repository in build/release/apt/ (see packaging/sign.sh).
#
# Usage: bash packaging/release.sh [--sign KEY] [PRESET...]
#   KEY     a secret key of the GnuPG keyring (GNUPGHOME is honoured)
#   PRESET  a Linux cross preset, such as linux-aarch64. Without one, every
#           Linux platform whose architecture this Debian release has. The
#           amd64 package, the ZIP and the tarball are always made.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }
# step WHAT COMMAND...: runs COMMAND, or stops the release with WHAT.
step() { local what=$1; shift; "$@" || fail "the release stopped: $what failed"; }

key=""
if [[ ${1-} == --sign ]]; then
  [[ $# -ge 2 ]] || fail "--sign needs the key to sign with"
  key=$2
  shift 2
fi
# The release's time, as the packages take it: SOURCE_DATE_EPOCH, or the
# release date.
epoch=${SOURCE_DATE_EPOCH:-$(date -u -d "$(sed -n 's/^set(GREETER_RELEASE_DATE \(.*\))$/\1/p' CMakeLists.txt)" +%s)}
if [[ -n $key ]]; then bash packaging/sign.sh check "$key" "$epoch"; fi

cross=(linux-aarch64 linux-armel linux-armhf linux-i386 linux-mips64el linux-mipsel linux-ppc64el linux-riscv64
  linux-s390x)
presets=("$@")
for preset in "${presets[@]}"; do
  [[ " ${cross[*]} " == *" $preset "* ]] || fail "'$preset' is not a Linux cross preset: ${cross[*]}"
done
[[ $# -gt 0 ]] || presets=("${cross[@]}")

for preset in release default windows "${presets[@]}"; do rm -rf "build/$preset"; done
step "the amd64 package and the source tarball" cmake --workflow --preset package
step "the Windows ZIP" cmake --workflow --preset windows-package
packages=(build/default/packages/*.deb build/default/packages/*.tar.gz build/windows/packages/*.zip)
# The 32-bit Windows ZIP, where its tests can run: under the 32-bit Wine.
if [[ -x /usr/lib/wine/wine ]]; then
  rm -rf build/windows-i686
  step "the 32-bit Windows ZIP" cmake --workflow --preset windows-i686-package
  packages+=(build/windows-i686/packages/*.zip)
else
  printf 'Leaving out the 32-bit Windows ZIP: its tests need the 32-bit Wine, /usr/lib/wine/wine of wine32:i386\n'
fi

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

# The tarballs for musl, built against Debian's musl-dev of each machine,
# tested and packaged. Not the fault test: under musl, a failed futex call
# leaves pthread_join waiting until its time-out, a minute and a half in
# all, and continuous integration runs it beside valgrind's on the matrix's
# build of the same source.
musl_targets=(x86_64-linux-musl aarch64-linux-musl arm-linux-musleabihf)
for target in "${musl_targets[@]}"; do
  [[ -e /usr/lib/$target/musl-gcc.specs ]] ||
    fail "no tarball for $target: musl for it is not installed (musl-dev of its architecture)"
  dir=build/musl-$target
  rm -rf "$dir"
  step "configuring $target" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$PWD/cmake/toolchains/linux-musl-cross.cmake" -DGREETER_TARGET_TRIPLET="$target"
  step "building $target" cmake --build "$dir"
  step "the tests of $target" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j 8 \
    --exclude-regex '^greeter\.faults$'
  step "the tarball of $target" cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages"
  packages+=("$dir"/packages/greeter-*-linux-musl.tar.gz)
done

mkdir build/release
cp "${packages[@]}" build/release/
if [[ -n $key ]]; then step "exporting the key" bash packaging/sign.sh keyring "$key" "$epoch" build/release; fi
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
