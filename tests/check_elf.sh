#!/usr/bin/env bash
# Checks, without running it, that an executable is made for the machine and
# ABI of a reference library (the target's own C library): the same ELF
# class, byte order and machine, and the same dynamic loader as program
# interpreter, whose name carries the ABI (hard or soft float, x32, n64 or
# o32, ELFv1 or ELFv2). The header's flags are shown: they carry the ABI on
# some machines, but on others the instruction-set extensions that the code
# happens to use (sh2 against sh4, ultrasparcI), so they may differ.
#
# musl's C library is its own loader and names no interpreter: LOADER, the
# path under which it is installed as the loader, stands in for it.
#
# Usage: check_elf.sh READELF EXECUTABLE REFERENCE [LOADER]

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -eq 3 || $# -eq 4 ]] || fail "usage: check_elf.sh READELF EXECUTABLE REFERENCE [LOADER]"
readelf=$1

# machine FILE: the fields of FILE's ELF header that say its machine, and
# its program interpreter.
machine() {
  "$readelf" -h "$1" | sed -n -E 's/^ *(Class|Data|Machine): *(.*)$/\1: \2/p'
  local interpreter
  interpreter=$(elf_interpreter "$1")
  [[ -z $interpreter ]] || printf 'Interpreter: %s\n' "$interpreter"
}
flags() { "$readelf" -h "$1" | sed -n 's/^ *Flags: *//p'; }

got=$(machine "$2")
expected=$(machine "$3")
if [[ $# -eq 4 ]]; then expected+=$'\n'"Interpreter: $4"; fi
grep -q '^Interpreter: ' <<<"$expected" || fail "$3 names no program interpreter"
[[ $got == "$expected" ]] || fail "$2 is not made as $3 is:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"
printf 'passed: %s is made for the machine of %s:\n%s\nFlags: %s (the library: %s)\n' \
  "$2" "$3" "$expected" "$(flags "$2")" "$(flags "$3")"
