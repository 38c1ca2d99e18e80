#!/usr/bin/env bash
# Runs greeter in a root that holds nothing but the program and the dynamic
# loader that it names (and, for another machine, a static qemu-user), and
# checks that it prints the greeting alone and exits 0: it needs nothing
# else of the machine. For musl, whose loader is its C library.
#
# Usage: loader_root.sh PROGRAM|ARCHIVE [QEMU]
#   ARCHIVE  a .tar.gz laid out as /usr/local: its bin/greeter is run
#   QEMU     the qemu-user that runs the program here; its static build,
#            QEMU-static from qemu-user-static, runs it in the root
# Exits 0 on a pass, 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -eq 1 || $# -eq 2 ]] || fail "usage: loader_root.sh PROGRAM|ARCHIVE [QEMU]"
PATH=$PATH:/usr/sbin:/sbin
command -v readelf >/dev/null || skip "readelf, from binutils, was not found"
chroot=$(command -v chroot) || skip "chroot, from coreutils, was not found"
if [[ $EUID -eq 0 ]]; then
  enter=("$chroot")
elif unshare -r true 2>/dev/null; then
  enter=("$(command -v unshare)" -r "$chroot")
else
  skip "no user namespace can be made here to enter a root"
fi

new_work
root=$work/root
mkdir -m 755 "$root"
if [[ $1 == *.tar.gz ]]; then
  mkdir -p "$root/usr/local"
  tar -xzf "$1" -C "$root/usr/local"
  program=/usr/local/bin/greeter
else
  program=/greeter
  cp "$1" "$root$program"
fi
[[ -x $root$program ]] || fail "$1 holds no $program"
loader=$(elf_interpreter "$root$program")
[[ -n $loader ]] || fail "$program names no loader"
[[ -e $loader ]] || skip "its loader, $loader, is not installed"
mkdir -p "$root$(dirname "$loader")"
cp -L "$loader" "$root$loader"
command=("$program")
if [[ $# -eq 2 ]]; then
  qemu=$(command -v "$2-static") || skip "$2-static, from qemu-user-static, was not found"
  cp "$qemu" "$root/qemu"
  command=(/qemu "$program")
fi

status=0
env -i "${enter[@]}" "$root" "${command[@]}" >"$work/out" 2>"$work/err" || status=$?
files=$(cd "$root" && find . -type f | LC_ALL=C sort | sed 's/^\.//' | paste -sd ' ')
printf 'hello from thread\n' >"$work/expected"
if [[ $status -ne 0 ]] || ! cmp -s "$work/expected" "$work/out" || [[ -s $work/err ]]; then
  fail "in a root of $files alone, it exited $status, printed '$(<"$work/out")' and said '$(<"$work/err")'"
fi
printf 'passed: in a root of %s alone, it printed the greeting and exited 0\n' "$files"
