#!/usr/bin/env bash
# Checks that a Windows executable asks for address-space layout
# randomisation, with 64-bit addresses where it is a 64-bit program (PE32+),
# and for a non-executable stack and heap.
#
# Usage: check_pe_flags.sh OBJDUMP EXECUTABLE

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -eq 2 ]] || fail "usage: check_pe_flags.sh OBJDUMP EXECUTABLE"
objdump=$1 executable=$2

hex=$("$objdump" -p "$executable" | sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]*\).*/\1/p')
[[ -n $hex ]] || fail "$executable has no DllCharacteristics"

magic=$("$objdump" -p "$executable" | sed -n 's/^Magic[[:space:]]*\([0-9a-fA-F]*\).*/\1/p')
missing=()
# A 32-bit program (PE32, 010b) has no 64-bit addresses to randomise.
[[ $magic != 020b ]] || (((0x$hex & 0x0020) != 0)) || missing+=(HIGH_ENTROPY_VA)
(((0x$hex & 0x0040) != 0)) || missing+=(DYNAMIC_BASE)
(((0x$hex & 0x0100) != 0)) || missing+=(NX_COMPAT)
[[ ${#missing[@]} -eq 0 ]] || fail "$executable (DllCharacteristics 0x$hex) lacks ${missing[*]}"
printf 'passed: %s has DllCharacteristics 0x%s\n' "$executable" "$hex"
