#!/usr/bin/env bash
# Builds greeter for every target of checks/matrix.txt with each of its
# compilers, warnings as errors, and runs the table of runs and the checks of
# what the program is made of, through qemu-user or Wine where the target
# needs them. Prints one line a build:
#   TARGET COMPILER BUILD_DIR RESULT
# where RESULT is passed, failed (the build's log is BUILD_DIR.log), or
# "skipped:" and the reason that the build or the run found. Exits non-zero
# on any failure.
#
# Usage: bash checks/matrix.sh [TARGET...]
#   TARGET  a target of checks/matrix.txt. Without one, every target whose
#           compiler is installed; those left out are named with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }
toolchains=$PWD/cmake/toolchains

# shellcheck source=SCRIPTDIR/table.sh
source checks/table.sh
declare -A compilers=()
order=()
read_table checks/matrix.txt compilers order
targets=("$@")
for target in "${targets[@]}"; do
  [[ -v compilers[$target] ]] || fail "'$target' is not a target of checks/matrix.txt"
done
[[ $# -gt 0 ]] || targets=("${order[@]}")

# options TARGET COMPILER: the configure options of the build, one a line,
# or, where this machine cannot make it, a line "missing: REASON".
options() {
  local target=$1 compiler=$2 tool
  local -a needs=() set=()
  case $target:$compiler in
    x86_64-linux-gnu:gcc) needs=(g++ gcc) set=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc) ;;
    x86_64-linux-gnu:clang) needs=(clang++ clang) set=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang) ;;
    windows-x86_64:gcc) needs=(x86_64-w64-mingw32-g++-posix) set=("-DCMAKE_TOOLCHAIN_FILE=$toolchains/mingw-w64-x86_64-posix.cmake") ;;
    windows-x86_64:clang)
      needs=(clang++ ld.lld x86_64-w64-mingw32-g++-posix)
      set=("-DCMAKE_TOOLCHAIN_FILE=$toolchains/mingw-w64-x86_64-clang.cmake") ;;
    windows-i686:gcc) needs=(i686-w64-mingw32-g++-posix) set=("-DCMAKE_TOOLCHAIN_FILE=$toolchains/mingw-w64-i686-posix.cmake") ;;
    *-linux-musl*:gcc | *-linux-musl*:clang)
      # musl-dev's wrapper names the GNU compiler that the toolchain file uses.
      tool=/usr/bin/$target-gcc
      [[ -e /usr/lib/$target/musl-gcc.specs && -e $tool ]] ||
        { echo "missing: musl for $target is not installed (musl-dev of its architecture)"; return; }
      tool=$(sed -n 's/.*REALGCC:-\([^}]*\)}.*/\1/p' "$tool")
      needs=("${tool%-gcc}-g++")
      [[ $compiler == gcc ]] || needs+=(clang++)
      set=("-DCMAKE_TOOLCHAIN_FILE=$toolchains/linux-musl-cross.cmake"
        "-DGREETER_TARGET_TRIPLET=$target" "-DGREETER_TARGET_COMPILER=$compiler") ;;
    *-linux-*:gcc | *-linux-*:clang)
      # Clang builds on the GCC cross toolchain's headers and libraries.
      needs=("$target-g++")
      [[ $compiler == gcc ]] || needs+=(clang++)
      set=("-DCMAKE_TOOLCHAIN_FILE=$toolchains/linux-gnu-cross.cmake"
        "-DGREETER_TARGET_TRIPLET=$target" "-DGREETER_TARGET_COMPILER=$compiler") ;;
    *) echo "missing: no such compiler as $compiler for $target" && return ;;
  esac
  for tool in "${needs[@]}"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool was not found"; return; }
  done
  printf '%s\n' "${set[@]}"
  if [[ $compiler == clang && $target == *-linux-* ]]; then
    # Not every Clang has a backend for every machine.
    local said
    said=$(printf 'int main() { return 0; }\n' | clang++ --target="$target" -x c++ -c -o /dev/null - 2>&1) ||
      echo "missing: $(head -n 1 <<<"$said")"
  fi
}

printf '%s\n' "TARGET COMPILER BUILD_DIR RESULT"
failures=0
for target in "${targets[@]}"; do
  for compiler in ${compilers[$target]}; do
    mapfile -t configure < <(options "$target" "$compiler")
    reason=$(grep '^missing: ' <(printf '%s\n' "${configure[@]}") || true)
    if [[ -n $reason ]]; then
      if [[ $# -gt 0 ]]; then
        printf '%s %s - failed: %s\n' "$target" "$compiler" "${reason#missing: }"
        failures=$((failures + 1))
      else
        printf 'left out: %s %s: %s\n' "$target" "$compiler" "${reason#missing: }"
      fi
      continue
    fi
    dir=build/matrix/$target-$compiler
    rm -rf "$dir"
    mkdir -p "$dir"
    if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      "${configure[@]}" >"$dir.log" 2>&1 &&
      cmake --build "$dir" >>"$dir.log" 2>&1 &&
      ctest --test-dir "$dir" --label-regex '^table$' --output-on-failure -j 4 >>"$dir.log" 2>&1; then
      # The greeting's own case says why, where nothing here runs the program.
      reason=$(ctest --test-dir "$dir" --tests-regex '^greeter\.no_arguments$' -V 2>&1 | sed -n 's/^[0-9]*: skipped: //p')
      if [[ -n $reason ]]; then result="skipped: $reason"; else result=passed; fi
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
