#!/usr/bin/env bash
# Builds greeter for every target of targets.txt with each of its
# compilers, warnings as errors, and runs the table of runs and the checks of
# what the program is made of, through qemu-user or Wine where the target
# needs them. Reports in TAP, one case a build, "TARGET COMPILER": it fails
# where the configure, the build or a test fails (CTest's failures follow as
# diagnostics, and the build's log is BUILD_DIR.log), and skips where nothing
# here runs the program, with the reason that the build found. A row's runs
# is a claim: where it says host, qemu-user or wine, and this machine has
# what runs the program (its kernel, or the row's emulator), a run that
# skips has failed. Exits non-zero on any failure.
#
# With --release, the release's own builds (each target that the release
# makes here, with the compiler of its packages) are made in the trees that
# the target preset names, build/TARGET-COMPILER, and run every test, for
# packaging/release.sh --built to package: each is then built and tested
# once.
#
# Usage: bash machine-checks/matrix.sh [--release] [TARGET...]
#   TARGET  a target of targets.txt. Without one, every target that this
#           Debian release builds; a build whose packages are not installed
#           skips, with the reason.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source shell/lib.sh
tap_start
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
for_packages=no
while [[ ${1-} == --* ]]; do
  case $1 in
    --release) for_packages=yes ;;
    *) fail "unknown option '$1' (see --help)" ;;
  esac
  shift
done
targets=("$@")
check_targets "${targets[@]}"
[[ $# -gt 0 ]] || mapfile -t targets < <(targets_with builds "$(this_release)")

# missing TARGET COMPILER: why this machine cannot make the build, if it
# cannot: a package of the target's row that is not installed, or a Clang
# without a backend for the machine.
missing() {
  local target=$1 compiler=$2 package said
  package=$(missing_package "$target")
  [[ -z $package ]] || {
    echo "$package is not installed"
    return
  }
  if [[ $compiler == clang && $target == *-linux-* ]]; then
    said=$(printf 'int main() { return 0; }\n' | clang++ --target="$target" -x c++ -c -o /dev/null - 2>&1) ||
      head -n 1 <<<"$said"
  fi
}

# runner_here DIR: what here runs the programs of the build in DIR, where its
# row claims that something does and the configure found it.
runner_here() {
  local claim
  load_row "$1"
  for claim in $row_runs; do
    case $claim in
      host | qemu-user | wine)
        if [[ $row_runs_on_host == yes ]]; then
          echo "this machine's kernel"
        elif [[ ${#row_runner[@]} -gt 0 ]]; then
          echo "${row_runner[0]}"
        fi
        return
        ;;
    esac
  done
}

# ctest_failures LOG: what CTest's summary in LOG says failed, and the lines
# of the log that say what went wrong, for a log that is all one has of a
# machine gone since.
ctest_failures() {
  sed -n '/^The following tests FAILED:/,$p' "$1" | head -n 40
  grep -E 'FAIL|[Ee]rror' "$1" | grep -v '^The following tests FAILED' | head -n 20 || true
}

# The builds that the release packages, as TARGET-COMPILER.
package_builds=" "
if [[ $for_packages == yes ]]; then
  for target in $(release_targets); do package_builds+="$target-${target_package_compiler[$target]} "; done
fi

for target in "${targets[@]}"; do
  for compiler in ${target_compilers[$target]}; do
    build="$target $compiler"
    reason=$(missing "$target" "$compiler")
    if [[ -n $reason ]]; then
      if [[ $# -gt 0 ]]; then
        case_failed "$build"
        diag "$reason"
      else
        case_skipped "$build" "$reason"
      fi
      continue
    fi
    export GREETER_TARGET_TRIPLET=$target GREETER_TARGET_COMPILER=$compiler
    if [[ $package_builds == *" $target-$compiler "* ]]; then
      dir=build/$target-$compiler tests=(ctest --preset target)
    else
      dir=build/matrix/$target-$compiler tests=(ctest --test-dir "$dir" --label-regex '^table$' --output-on-failure -j 4)
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    if cmake --preset target -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$dir.log" 2>&1 &&
      cmake --build "$dir" >>"$dir.log" 2>&1 && "${tests[@]}" >>"$dir.log" 2>&1; then
      # The greeting's own case said why, where nothing here runs the
      # program: CTest's log of the run keeps each case's output.
      reason=$(sed -n '/^[0-9]*\/[0-9]* Test: greeter\.no_arguments$/,/^<end of output>$/s/^skipped: //p' \
        "$dir/Testing/Temporary/LastTest.log")
      runner=$(runner_here "$dir")
      if [[ -z $reason ]]; then
        case_passed "$build"
      elif [[ -n $runner ]]; then
        case_failed "$build"
        diag "targets.txt says that it runs here ($runner), and it skipped: $reason"
      else
        case_skipped "$build" "$reason"
      fi
      # A Wine prefix takes most of a GiB, and a build that passed needs no more.
      rm -rf "$dir/tests/wineprefix"
    else
      case_failed "$build"
      diag "the build's log is $dir.log" "$(ctest_failures "$dir.log")"
    fi
  done
done
tap_end
