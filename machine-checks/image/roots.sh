#!/usr/bin/env bash
# Runs each image that layout.sh has unpacked in UNPACKED in a root of its
# layer alone, through unshare --root: it prints the greeting (exact bytes,
# empty standard error, status 0), another machine's under the static
# qemu-user that its row of targets.txt names (emulator, and machines for
# those that run it directly), copied into the root, which then takes no
# library of this machine. With any one program or library taken out, it
# does not start, a library's absence told by the loader with status 127.
# An image that no row runs here fails, and so does a qemu-user that
# qemu-user-static should have; where that package is not installed, the
# image's runs skip.
#
# Usage: bash machine-checks/image/roots.sh [--once] UNPACKED
#   --once  only one run of each image, as self.sh runs it

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
once=no
if [[ ${1-} == --once ]]; then
  once=yes
  shift
fi
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/roots.sh [--once] UNPACKED"
image_check_start "$1"

# runner_of I: sets qemu to the static qemu-user that runs image I here, as
# its row of targets.txt names it, or to empty where this machine's kernel
# runs it. Returns 1, having said why, where nothing here runs it.
runner_of() {
  local target=${image_target[$1]} what="${image_libc[$1]} ${image_platform[$1]}"
  qemu=""
  if [[ $target == - ]]; then
    case_failed "$what: a row of targets.txt has this platform and C library"
    return 1
  fi
  if [[ ! -v target_libc[$target] ]]; then
    case_failed "$what: targets.txt has its target, $target"
    return 1
  fi
  [[ " ${target_machines[$target]} " != *" $host_machine "* ]] || return 0
  if [[ ${target_emulator[$target]} != qemu-* ]]; then
    case_failed "$what: the row of $target names a qemu-user program to run it on $host_machine"
    return 1
  fi
  qemu=${target_emulator[$target]}-static
  command -v "$qemu" >/dev/null && return 0
  if installed qemu-user-static; then
    case_failed "$what: qemu-user-static has $qemu"
  else
    case_skipped "$what: in a root of its layer alone under $qemu" "qemu-user-static is not installed"
  fi
  return 1
}

# run_in_bare_root ROOT: runs the image's command in ROOT alone, under qemu
# where one is set.
run_in_bare_root() {
  local command=(/greeter)
  if [[ -n $qemu ]]; then cp "$(command -v "$qemu")" "$1/qemu" && command=(/qemu /greeter); fi
  status=0
  env -i unshare --fork --pid --mount --root="$1" "${command[@]}" >"$work/out" 2>"$work/err" || status=$?
}

# runs_in_root I: image I, in a root of its layer alone, and without each of
# its programs and libraries in turn.
runs_in_root() {
  local root=${image_root[$1]} what="${image_libc[$1]} ${image_platform[$1]}" file said run=$work/run
  cp -a "$root" "$run"
  run_in_bare_root "$run"
  run_matches "$what: in a root of its layer alone${qemu:+ under $qemu}" "$status" 0 \
    "$work/out" "$work/greeting" "$work/err" "$work/empty"
  rm -rf "$run"
  [[ $once == no ]] || return 0
  image_files "$1" || return 0
  # Without a library, the loader says which and exits 127; without the
  # program or the loader, nothing can be run at all.
  for file in "${programs[@]}" "${libraries[@]}"; do
    cp -a "$root" "$run"
    rm "$run$file"
    run_in_bare_root "$run"
    rm -rf "$run"
    if [[ " ${libraries[*]} " == *" $file "* ]]; then
      printf '/greeter: error while loading shared libraries: %s: cannot open shared object file: No such file or directory\n' \
        "$(basename "$file")" >"$work/wanted_err"
      run_matches "$what: without $file, the loader refuses" "$status" 127 \
        "$work/out" "$work/empty" "$work/err" "$work/wanted_err"
      continue
    fi
    # exec fails on the program (the kernel's ENOENT, for the loader too),
    # or qemu-user, which loads both itself, names the loader it lacks (on
    # standard error; qemu 10 says on standard output that the program is
    # missing, and qemu 7 nothing).
    said="/greeter: No such file or directory"
    [[ -z $qemu ]] || said=${file/#\/greeter/}
    if [[ $status -ne 0 && $(<"$work/out") != *"hello from thread"* &&
    "$(<"$work/out") $(<"$work/err")" == *"$said"* ]]; then
      case_passed "$what: without $file, it does not start"
      diag "exited $status and said '$(<"$work/out")$(<"$work/err")'"
    else
      case_failed "$what: without $file, it does not start"
      diag "exited $status, printed '$(<"$work/out")' and said '$(<"$work/err")'"
    fi
  done
}

natives=0
for i in "${!image_tag[@]}"; do
  runner_of "$i" || continue
  [[ -n $qemu ]] || natives=$((natives + 1))
  runs_in_root "$i"
done
[[ ${#image_tag[@]} -eq 0 || $natives -gt 0 ]] || case_failed "the archive has an image that this machine ($host_machine) runs"
tap_end
