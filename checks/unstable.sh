#!/usr/bin/env bash
# What the next Debian release will break shows first in Debian unstable,
# with its newer compilers, CMake and C library. In a fresh root of unstable,
# this proves the README's commands as fresh_root.sh does (as root and as an
# ordinary user). Then, with the tools that their tests use, it runs the
# workflows ci-gcc (the packages, lintian and hardening-check, valgrind and
# the fault test) and lint (clang-tidy, cppcheck, the format and shellcheck),
# and, with the compilers and emulators of each TARGET, checks/matrix.sh for
# it: each of its compilers, warnings as errors, and the table of runs.
#
# Usage: bash checks/unstable.sh TARGET...
#   TARGET  a target of checks/matrix.txt: x86_64-linux-gnu, x86_64-linux-musl,
#           or another GNU/Linux triplet, built with Debian's g++-TRIPLET
# Needs root and mmdebstrap, and reaches Debian's package mirror.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

in_root=no
if [[ ${1-} == --in-root ]]; then in_root=yes && shift; fi
[[ $# -ge 1 ]] || fail "usage: unstable.sh TARGET..."

# g++ is among the README's Requirements.
packages=(clang clang-tidy clang-format cppcheck shellcheck lintian devscripts valgrind strace git)
for target in "$@"; do
  case $target in
    x86_64-linux-gnu) ;;
    x86_64-linux-musl) packages+=(musl-dev) ;;
    *-linux-gnu*) packages+=("g++-${target//_/-}" qemu-user) ;;
    *) fail "the packages that build $target are not known here" ;;
  esac
done
# A target of unknown packages fails above, before the root is made.
if [[ $in_root == no ]]; then exec bash checks/fresh_root.sh sid bash checks/unstable.sh --in-root "$@"; fi
export DEBIAN_FRONTEND=noninteractive
printf 'Installing %s\n' "${packages[*]}"
{ apt-get update && apt-get install -y --no-install-recommends "${packages[@]}"; } >/tmp/install.log 2>&1 ||
  { cat /tmp/install.log; fail "the packages could not be installed"; }

# What this unstable has, for the log and for docs/platforms.md.
printf 'GCC %s, Clang %s, CMake %s, glibc %s, lintian %s, devscripts %s\n' "$(gcc -dumpfullversion)" \
  "$(clang -dumpversion)" "$(cmake --version | sed -n 's/^cmake version //p')" \
  "$(dpkg-query -W -f='${Version}' libc6)" "$(dpkg-query -W -f='${Version}' lintian)" \
  "$(dpkg-query -W -f='${Version}' devscripts)"
cmake --workflow --preset ci-gcc
cmake --workflow --preset lint
bash checks/matrix.sh "$@"
