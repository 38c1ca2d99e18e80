#!/usr/bin/env bash
# Checks roots.sh's own failures, with the first image of UNPACKED that runs
# under qemu-user here: where its row of targets.txt names no emulator (the
# loaded tables with that one value changed), roots.sh fails rather than
# skips, and so it does where that qemu-user is found and fails. Without qemu-user-static
# installed there is no such image, and the check skips, saying so.
#
# Usage: bash machine-checks/image/self.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/self.sh UNPACKED"
image_check_start "$1"

# failed_on WANTED: whether the report in out has a failed case whose name
# starts with WANTED.
failed_on() {
  local line
  while IFS= read -r line; do
    tap_parse "$line"
    [[ $tap_kind != case || $tap_ok == yes || $tap_what != "$1"* ]] || return 0
  done <"$work/out"
  return 1
}
# scratch_check WHAT WANTED [ENV...]: the runs in roots, with ENV, must
# fail, on a case whose name starts with WANTED.
scratch_check() {
  local what=$1 wanted=$2 status=0
  shift 2
  env "$@" bash "$image_dir/roots.sh" --once "$unpacked" >"$work/out" 2>"$work/err" || status=$?
  if [[ $status -eq 1 ]] && failed_on "$wanted"; then
    case_passed "$what, the check fails: $wanted"
  else
    case_failed "$what, the check fails: $wanted"
    diag "it exited $status and reported:" "$(grep -v '^ok ' "$work/out")" "$(<"$work/err")"
  fi
}

# check_self: with the first image that qemu-user runs here.
check_self() {
  local foreign="" i target what qemu
  for i in "${!image_tag[@]}"; do
    target=${image_target[$i]}
    if native_image "$i" || [[ ! -v target_emulator[$target] || ${target_emulator[$target]} != qemu-* ]]; then continue; fi
    if command -v "${target_emulator[$target]}-static" >/dev/null; then
      foreign=$i
      break
    fi
  done
  if [[ -z $foreign ]]; then
    case_skipped "roots.sh's own failures" "no image here runs under a qemu-user-static that is installed"
    return 0
  fi
  target=${image_target[$foreign]} what="${image_libc[$foreign]} ${image_platform[$foreign]}"
  qemu=${target_emulator[$target]}-static
  { cat "$tables_file" && printf 'target_emulator[%q]=-\n' "$target"; } >"$work/no_emulator.sh"
  scratch_check "Where the row of $what names no emulator" "$what: the row of $target names" \
    GREETER_TABLES="$work/no_emulator.sh"
  # A qemu-user that fails: false, which the root gives nothing to start with.
  mkdir -p "$work/stub"
  ln -s "$(type -P false)" "$work/stub/$qemu"
  scratch_check "Where $qemu fails" "$what: in a root of its layer alone under $qemu" PATH="$work/stub:$PATH"
}

check_self
tap_end
