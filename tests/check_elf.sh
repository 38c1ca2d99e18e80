#!/usr/bin/env bash
# Checks, without running it, that an executable is made for the machine of
# a reference library (the target's own C library): the same ELF class, byte
# order, machine and flags (which carry the ABI: float, endianness variant,
# ISA level), and the same dynamic loader as program interpreter.
#
# Usage: check_elf.sh READELF EXECUTABLE REFERENCE
set -euo pipefail

[[ $# -eq 3 ]] || { echo "usage: check_elf.sh READELF EXECUTABLE REFERENCE" >&2; exit 1; }
readelf=$1

# machine FILE: the fields of FILE's ELF header that say its machine, and
# its program interpreter.
machine() {
  "$readelf" -h "$1" | sed -n -E 's/^ *(Class|Data|Machine|Flags): *(.*)$/\1: \2/p'
  "$readelf" -l "$1" | sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/Interpreter: \1/p'
}

got=$(machine "$2")
expected=$(machine "$3")
grep -q '^Interpreter: ' <<<"$expected" || { echo "FAIL: $3 names no program interpreter" >&2; exit 1; }
if [[ $got != "$expected" ]]; then
  printf 'FAIL: %s is not made as %s is:\n%s\nexpected:\n%s\n' "$2" "$3" "$got" "$expected" >&2
  exit 1
fi
printf 'passed: %s is made for the machine of %s:\n%s\n' "$2" "$3" "$expected"
