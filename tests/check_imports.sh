#!/usr/bin/env bash
# Checks that an executable names exactly the given shared libraries, as
# ELF NEEDED entries or PE imports, so that nothing else has to ship with it.
#
# Usage: check_imports.sh OBJDUMP EXECUTABLE LIBRARY...
set -euo pipefail

[[ $# -ge 3 ]] || { echo "usage: check_imports.sh OBJDUMP EXECUTABLE LIBRARY..." >&2; exit 1; }
objdump=$1 executable=$2
shift 2

headers=$("$objdump" -p "$executable")
got=$(sed -n -e 's/^ *NEEDED *//p' -e 's/^[[:space:]]*DLL Name: *//p' <<<"$headers" | sort)
expected=$(printf '%s\n' "$@" | sort)

if [[ $got != "$expected" ]]; then
  printf 'FAIL: %s names these libraries:\n%s\nexpected exactly:\n%s\n' "$executable" "$got" "$expected" >&2
  exit 1
fi
printf 'passed: %s names exactly: %s\n' "$executable" "$(tr '\n' ' ' <<<"$expected")"
