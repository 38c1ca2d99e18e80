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
set -euo pipefail

[[ $# -eq 3 || $# -eq 4 ]] || { echo "usage: check_elf.sh READELF EXECUTABLE REFERENCE [LOADER]" >&2; exit 1; }
readelf=$1

# machine FILE: the fields of FILE's ELF header that say its machine, and
# its program interpreter.
machine() {
  "$readelf" -h "$1" | sed -n -E 's/^ *(Class|Data|Machine): *(.*)$/\1: \2/p'
  "$readelf" -l "$1" | sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/Interpreter: \1/p'
}
flags() { "$readelf" -h "$1" | sed -n 's/^ *Flags: *//p'; }

got=$(machine "$2")
expected=$(machine "$3")
if [[ $# -eq 4 ]]; then expected+=$'\n'"Interpreter: $4"; fi
grep -q '^Interpreter: ' <<<"$expected" || { echo "FAIL: $3 names no program interpreter" >&2; exit 1; }
if [[ $got != "$expected" ]]; then
  printf 'FAIL: %s is not made as %s is:\n%s\nexpected:\n%s\n' "$2" "$3" "$got" "$expected" >&2
  exit 1
fi
printf 'passed: %s is made for the machine of %s:\n%s\nFlags: %s (the library: %s)\n' \
  "$2" "$3" "$expected" "$(flags "$2")" "$(flags "$3")"
