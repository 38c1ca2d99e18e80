#!/usr/bin/env bash
# Reads the hardening of an ELF program from the file itself, stripped or
# not, and fails where a PROPERTY asked for is not there:
#   pie             a position-independent executable: type DYN, with a
#                   program interpreter
#   relro           a GNU_RELRO segment
#   bindnow         BIND_NOW in the dynamic section, or NOW in its FLAGS_1
#   nx              a GNU_STACK segment, not executable
#   stackprotector  a call of __stack_chk_fail
#   fortify         a call of a fortified function of the C library (__*_chk)
#   cfprotection    x86's feature note: IBT and SHSTK
#   bti             AArch64's feature note: BTI
#   pac             return addresses signed: paciasp and autiasp (or their
#                   B-key forms) in main, or in the code where the file is
#                   stripped
# OBJDUMP, which disassembles the program's machine, is needed for pac alone;
# where it cannot, the check fails, saying so.
#
# Usage: check_hardening.sh READELF OBJDUMP EXECUTABLE PROPERTY...

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 3 ]] || fail "usage: check_hardening.sh READELF OBJDUMP EXECUTABLE PROPERTY..."
readelf=$1 objdump=$2 executable=$3
shift 3

header=$("$readelf" -hW "$executable") || fail "$executable is not an ELF file"
segments=$("$readelf" -lW "$executable")
dynamic=$("$readelf" -dW "$executable")
# The name follows UND, whose column moves where readelf shows more (ppc64's
# local entry points).
imports=$("$readelf" --dyn-syms -W "$executable" |
  awk '{ for (i = 1; i < NF; i++) if ($i == "UND") { n = $(i + 1); sub(/@.*/, "", n); print n } }')
notes=$("$readelf" -nW "$executable")

# found PROPERTY: what the file shows of PROPERTY, empty (and a failure, from
# a grep that found nothing) where nothing.
found() {
  local line
  case $1 in
    pie)
      if grep -q '^ *Type: *DYN' <<<"$header" && grep -q '^ *INTERP ' <<<"$segments"; then
        echo "type DYN, interpreter $(sed -n 's/^.*program interpreter: \(.*\)\]$/\1/p' <<<"$segments")"
      fi
      ;;
    relro) grep -q '^ *GNU_RELRO ' <<<"$segments" && echo "GNU_RELRO" ;;
    bindnow) grep -oE '\((BIND_NOW|FLAGS)\) .*BIND_NOW|\(FLAGS_1\) .*\<NOW\>' <<<"$dynamic" | head -n 1 ;;
    nx)
      # The flags are the fields between the sizes and the alignment.
      line=$(awk '$1 == "GNU_STACK" { f = ""; for (i = 7; i < NF; i++) f = f $i; print f }' <<<"$segments")
      [[ -z $line || $line == *E* ]] || echo "GNU_STACK $line"
      ;;
    stackprotector) grep -x '__stack_chk_fail' <<<"$imports" ;;
    fortify) grep -xE '__[a-z0-9_]+_chk' <<<"$imports" | paste -sd ' ' ;;
    cfprotection) grep -E 'x86 feature: .*IBT.*SHSTK' <<<"$notes" | sed 's/^.*Properties: *//' ;;
    bti) grep -E 'AArch64 feature: .*BTI' <<<"$notes" | sed 's/^.*Properties: *//' ;;
    pac)
      # An objdump that knows no PAC shows the hints that encode them.
      local code
      code=$(sed -E 's/\<hint[[:space:]]+#25\>/paciasp/; s/\<hint[[:space:]]+#27\>/pacibsp/
          s/\<hint[[:space:]]+#29\>/autiasp/; s/\<hint[[:space:]]+#31\>/autibsp/' <<<"$disassembly" |
        grep -oE '\<(pacia|pacib|autia|autib)sp\>' | sort -u)
      if grep -q '^paci' <<<"$code" && grep -q '^auti' <<<"$code"; then paste -sd ' ' <<<"$code"; fi
      ;;
  esac
}

for property in "$@"; do
  [[ " pie relro bindnow nx stackprotector fortify cfprotection bti pac " == *" $property "* ]] ||
    fail "no hardening property '$property'"
done
# pac's code: main's where the file still names it, as the start files may
# sign their own (Debian 13's do). An objdump that cannot read it (the
# host's, of another machine) fails here, not as code without PAC.
if [[ " $* " == *" pac "* ]]; then
  range=()
  line=$("$readelf" -sW "$executable" | awk '$8 == "main" && $4 == "FUNC" { print $2, $3; exit }')
  if [[ -n $line ]]; then
    read -r start size <<<"$line"
    range=(--start-address=$((0x$start)) --stop-address=$((0x$start + size)))
  fi
  disassembly=$("$objdump" -d --no-show-raw-insn "${range[@]}" "$executable" 2>&1) ||
    fail "$objdump cannot disassemble $executable: $(grep -v '^[[:space:]]*$' <<<"$disassembly" | tail -n 1)"
  grep -qE '^[[:space:]]*[0-9a-f]+:' <<<"$disassembly" ||
    fail "$objdump shows no instruction of ${line:+main in }$executable"
fi
report=() missing=()
for property in "$@"; do
  shown=$(found "$property" || true)
  if [[ -n $shown ]]; then
    report+=("  $property: $shown")
  else
    missing+=("$property")
  fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
  # What the file asks of the stack, where it is not what nx wants.
  stack=$(grep -E '^ *GNU_STACK ' <<<"$segments" | tr -s ' ' | sed 's/^ //') || stack="no GNU_STACK segment"
  [[ " ${missing[*]} " != *" nx "* ]] || report+=("  stack: $stack")
  fail "$executable lacks ${missing[*]}"$'\n'"$(printf '%s\n' "${report[@]}")"
fi
printf 'passed: %s has\n' "$executable"
printf '%s\n' "${report[@]}"
