#!/usr/bin/env bash
# Builds greeter for every target of targets.txt with each of its
# compilers, warnings as errors, and runs the table of runs and the checks of
# what the program is made of, through qemu-user or Wine where the target
# needs them. Prints one line a build:
#   TARGET COMPILER BUILD_DIR RESULT
# where RESULT is passed, failed (the build's log is BUILD_DIR.log), or
# "skipped:" and the reason that the build or the run found. A row's runs is
# a claim: where it says host, qemu-user or wine, and this machine has what
# runs the program (its kernel, or the row's emulator), a run that skips has
# failed. Exits non-zero on any failure.
#
# With --release, the release's own builds (each target that the release
# makes here, with its first compiler) are made in the trees that the
# target preset names, build/TARGET-COMPILER, and run every test, for
# packaging/release.sh --built to package: each is then built and tested
# once.
#
# Usage: bash machine-checks/matrix.sh [--release] [TARGET...]
#   TARGET  a target of targets.txt. Without one, every target that this
#           Debian release builds; those whose packages are not installed
#           are left out and named with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
release=no
if [[ ${1-} == --release ]]; then release=yes && shift; fi
read_targets
targets=("$@")
check_targets "${targets[@]}"
[[ $# -gt 0 ]] || mapfile -t targets < <(targets_with builds "$(this_release)")

# missing TARGET COMPILER: why this machine cannot make the build, if it
# cannot: a package of the target's row that is not installed, or a Clang
# without a backend for the machine.
missing() {
  local target=$1 compiler=$2 package said
  package=$(uninstalled "$target")
  [[ -z $package ]] || {
    echo "$package is not installed"
    return
  }
  if [[ $compiler == clang && $target == *-linux-* ]]; then
    said=$(printf 'int main() { return 0; }\n' | clang++ --target="$target" -x c++ -c -o /dev/null - 2>&1) ||
      head -n 1 <<<"$said"
  fi
}

# runner_here TARGET: what here runs TARGET's programs, where its row claims
# that something does and this machine has it.
runner_here() {
  local claim
  for claim in ${target_runs[$1]}; do
    case $claim in
      host | qemu-user | wine)
        if [[ " ${target_machines[$1]} " == *" $(uname -m) "* ]]; then
          echo "this machine's kernel"
        elif command -v "${target_emulator[$1]}" >/dev/null; then
          echo "${target_emulator[$1]}"
        fi
        return
        ;;
    esac
  done
}

# The release's builds, as TARGET-COMPILER.
release_builds=" "
if [[ $release == yes ]]; then
  for target in $(release_targets); do release_builds+="$target-${target_compilers[$target]%% *} "; done
fi

printf '%s\n' "TARGET COMPILER BUILD_DIR RESULT"
failures=0
for target in "${targets[@]}"; do
  for compiler in ${target_compilers[$target]}; do
    reason=$(missing "$target" "$compiler")
    if [[ -n $reason ]]; then
      if [[ $# -gt 0 ]]; then
        printf '%s %s - failed: %s\n' "$target" "$compiler" "$reason"
        failures=$((failures + 1))
      else
        printf 'left out: %s %s: %s\n' "$target" "$compiler" "$reason"
      fi
      continue
    fi
    export GREETER_TARGET_TRIPLET=$target GREETER_TARGET_COMPILER=$compiler
    if [[ $release_builds == *" $target-$compiler "* ]]; then
      dir=build/$target-$compiler tests=(ctest --preset target)
    else
      dir=build/matrix/$target-$compiler tests=(ctest --test-dir "$dir" --label-regex '^table$' --output-on-failure -j 4)
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    if cmake --preset target -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >"$dir.log" 2>&1 &&
      cmake --build "$dir" >>"$dir.log" 2>&1 && "${tests[@]}" >>"$dir.log" 2>&1; then
      # The greeting's own case says why, where nothing here runs the program.
      reason=$(ctest --test-dir "$dir" --tests-regex '^greeter\.no_arguments$' -V 2>&1 | sed -n 's/^[0-9]*: skipped: //p')
      runner=$(runner_here "$target")
      if [[ -z $reason ]]; then
        result=passed
      elif [[ -n $runner ]]; then
        result="failed: targets.txt says that it runs here ($runner), and it skipped: $reason"
        failures=$((failures + 1))
      else
        result="skipped: $reason"
      fi
      # A Wine prefix takes most of a GiB, and a build that passed needs no more.
      rm -rf "$dir/tests/wineprefix"
    else
      result=failed
      failures=$((failures + 1))
      # What failed, for a log that is all one has of a machine gone since.
      grep -E 'FAIL|[Ee]rror|\(Failed\)' "$dir.log" | head -n 20 | sed "s|^|  $target $compiler: |" >&2 || true
    fi
    printf '%s %s %s %s\n' "$target" "$compiler" "$dir" "$result"
  done
done
[[ $failures -eq 0 ]] || fail "$failures of the builds failed: see each one's log beside its build directory"
