#!/usr/bin/env bash
# Gathers the files of one of greeter's images into ROOT, the build context
# of packaging/Containerfile. ROOT holds: /greeter, as `cmake --install BUILD_DIR
# --strip` installs it, the loader that its PT_INTERP names, each library
# that it and its libraries name (NEEDED), at the path where Debian's
# package of the target's architecture has it, which is where the loader
# looks in a root with no loader cache, and the licences: greeter's own
# LICENSE in /usr/share/doc/greeter/ and the copyright file of each Debian
# package that a file came from, in /usr/share/doc/PACKAGE/, with its record
# (package_record) in /var/lib/dpkg/status.d/PACKAGE. Every file is
# root's to write and everyone's to read, and executable where it was.
#
# Usage: bash packaging/image_root.sh BUILD_DIR ROOT
#   BUILD_DIR  a configured and built tree of greeter of a target with an OCI
#              platform
#   ROOT       a folder that does not exist yet
# The image is of the row that the build carries: the C library and the
# Debian architecture of the built program's loader must be the row's.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$source_dir/shell/tables.sh"
[[ $# -eq 2 ]] || fail "usage: image_root.sh BUILD_DIR ROOT"
build=$1 root=$2
for tool in readelf dpkg dpkg-architecture cmake; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done
[[ -f $build/CMakeCache.txt ]] || fail "$build is no configured build tree"
[[ ! -e $root ]] || fail "$root exists already"
export LC_ALL=C

load_row "$build"

# take PATH [AS]: copies the file at PATH of this machine (following links)
# into root, at AS or where its package has it, and sets owner to that
# Debian package, PACKAGE:ARCH, and path to where it went. It sets
# variables rather than printing, so that a failure stops the script.
take() {
  package_of "$1"
  [[ -n $owner ]] || fail "$1 is no file of an installed Debian package"
  path=${2:-$owned_as}
  mkdir -p "$root$(dirname "$path")"
  cp -L "$1" "$root$path"
}

new_work
install=$work/install
cmake --install "$build" --strip --prefix "$install" >/dev/null ||
  fail "cmake --install $build failed: is it built?"
mkdir -p "$root"
cp "$install/bin/greeter" "$root/greeter"

loader=$(elf_interpreter "$root/greeter")
[[ -n $loader ]] || fail "greeter of $build names no loader"
[[ -e $loader ]] || fail "the loader of $build, $loader, is not installed here (its C library of its architecture)"
# At the path that the program names, where the kernel looks for it.
take "$loader" "$loader"
package=${owner%%:*} debian_architecture=${owner#*:}
case $package in
  musl) libc=musl ;;
  libc6) libc=glibc ;;
  *) fail "the loader of $build, $loader, is of $owner, neither glibc's libc6 nor musl" ;;
esac
# shellcheck disable=SC2154 # load_row sets them
[[ $row_arch == "$debian_architecture" && $row_libc == "$libc" ]] ||
  fail "the loader of $build is of $libc on $debian_architecture, where its row, $row_target, is $row_libc on $row_arch"
packages=("$package")
multiarch=$(dpkg-architecture -a "$debian_architecture" -qDEB_HOST_MULTIARCH 2>/dev/null)

# The libraries, and theirs in turn. A library under the loader's own name,
# or that of the file its path links to (musl's libc.so), is the loader.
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
    take "$path"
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
  # Beside it, the source package and version that it was built from.
  mkdir -p "$root/var/lib/dpkg/status.d"
  package_record "$package:$debian_architecture" >"$root/var/lib/dpkg/status.d/$package"
done

chmod -R u=rwX,go=rX "$root"
