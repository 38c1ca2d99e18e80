#!/usr/bin/env bash
# Checks that an executable names exactly the given shared libraries, as
# ELF NEEDED entries or PE imports, so that nothing else has to ship with it.
#
# Usage: check_imports.sh OBJDUMP EXECUTABLE [--allow=PATTERN] LIBRARY...
#   PATTERN  a shell pattern of libraries that may be named too: the dynamic
#            loader, which is always mapped, may be recorded by the linker

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 3 ]] || fail "usage: check_imports.sh OBJDUMP EXECUTABLE [--allow=PATTERN] LIBRARY..."
objdump=$1 executable=$2 allowed=""
shift 2
if [[ $1 == --allow=* ]]; then
  allowed=${1#--allow=}
  shift
fi

headers=$("$objdump" -p "$executable")
got=$(sed -n -e 's/^ *NEEDED *//p' -e 's/^[[:space:]]*DLL Name: *//p' <<<"$headers" | sort |
  while IFS= read -r library; do
    # shellcheck disable=SC2053 # a pattern, on purpose
    [[ -n $allowed && $library == $allowed ]] || printf '%s\n' "$library"
  done)
expected=$(printf '%s\n' "$@" | sort)

[[ $got == "$expected" ]] ||
  fail "$(printf '%s names these libraries:\n%s\nexpected exactly:\n%s' "$executable" "$got" "$expected")"
printf 'passed: %s names exactly: %s\n' "$executable" "$(tr '\n' ' ' <<<"$expected")"
