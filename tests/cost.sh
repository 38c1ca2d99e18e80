#!/usr/bin/env bash
# What a run of greeter costs, against the plain-C form of the same calls
# (tests/fixtures/plain.c, built with the target's gcc -O2 -pthread), on each
# target: the instructions that the whole process executes and, natively, the
# pages that it touches. Natively the count is callgrind's; under qemu-user it
# is the number of one-instruction blocks that qemu's trace shows. Every run
# is made under env -i, since glibc's start-up reads every variable. Exits
# non-zero where greeter executes more instructions than plain C.
#
# Usage: bash tests/cost.sh [TARGET...]
#   TARGET  a GNU triplet: the host's (x86_64-linux-gnu), or a Linux cross
#           target such as aarch64-linux-gnu. Without one, every target that
#           can be measured here; those left out are named with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }
clean_env=(env -i PATH=/usr/bin:/bin)
greeting='hello from thread'
runs=31

host=$(gcc -dumpmachine)
mapfile -t cross < <(sed -n 's/^ *"GREETER_TARGET_TRIPLET": "\(.*\)"$/\1/p' cmake/presets/cross.json)
targets=("$@")
[[ $# -gt 0 ]] || targets=("$host" "${cross[@]}")

# unmeasurable TARGET: why TARGET cannot be measured here, or nothing.
unmeasurable() {
  local target=$1
  [[ $target == "$host" || " ${cross[*]} " == *" $target "* ]] || { echo "not a target: $host ${cross[*]}"; return; }
  if on_host "$target"; then
    command -v valgrind >/dev/null || { echo "valgrind was not found"; return; }
    command -v /usr/bin/time >/dev/null || { echo "/usr/bin/time, from the package time, was not found"; return; }
    [[ $target == "$host" || -e /usr/lib/i386-linux-gnu/libc.so.6 ]] ||
      { echo "libc6:i386 is not installed, and the program would run through the cross toolchain's loader"; return; }
  fi
  [[ $target != "$host" ]] || return 0
  local tool tools=("$target-g++" "$target-gcc")
  on_host "$target" || tools+=("qemu-$(processor "$target")")
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "$tool was not found"; return; }
  done
}

# on_host TRIPLET: whether this x86_64 host runs TRIPLET's programs itself.
on_host() { [[ $1 == "$host" || $1 == i?86-* ]]; }

# processor TRIPLET: the processor as qemu's program name says it.
processor() {
  local processor=${1%%-*}
  [[ $processor != powerpc64le ]] || processor=ppc64le
  printf '%s' "$processor"
}

# emulator TRIPLET: the qemu command that runs TRIPLET's programs, one
# instruction per translation block, as the cross builds' tests run them.
emulator() {
  local qemu
  qemu=qemu-$(processor "$1")
  printf '%s\n' "$qemu"
  [[ -e /usr/lib/$1/libc.so.6 ]] || printf '%s\n' -L "/usr/$1"
  # -singlestep was renamed in qemu 8.
  if "$qemu" -h | grep -q -- '^-one-insn-per-tb'; then echo -one-insn-per-tb; else echo -singlestep; fi
}

# libraries TRIPLET: which C library the emulated programs load.
libraries() {
  if [[ -e /usr/lib/$1/libc.so.6 ]]; then echo "multiarch libraries"; else echo "-L /usr/$1"; fi
}

# run_checked LOG PROGRAM COMMAND...: runs COMMAND, which runs PROGRAM, and
# stops unless it printed the greeting alone and exited 0.
run_checked() {
  local log=$1 program=$2
  shift 2
  local status=0
  "$@" >"$log.out" 2>"$log.err" || status=$?
  [[ $status -eq 0 && $(<"$log.out") == "$greeting" ]] ||
    fail "$program under '$*' printed '$(<"$log.out")' and exited $status: $(<"$log.err")"
}

# instructions TARGET PROGRAM: the instructions that a run of PROGRAM executes.
instructions() {
  local target=$1 program=$2
  if on_host "$target"; then
    run_checked "$program.callgrind" "$program" "${clean_env[@]}" valgrind --tool=callgrind \
      --callgrind-out-file="$program.callgrind" "$program"
    sed -n 's/^summary: //p' "$program.callgrind"
  else
    local qemu
    mapfile -t qemu < <(emulator "$target")
    run_checked "$program.trace" "$program" "${clean_env[@]}" "${qemu[@]}" -d exec,nochain \
      -D "$program.trace" "$program"
    grep -c '^Trace' "$program.trace"
  fi
}

# minor_faults PROGRAM...: for each PROGRAM, the median of its minor page
# faults over runs that take turns with the other programs.
minor_faults() {
  local program run
  for ((run = 0; run < runs; run++)); do
    for program in "$@"; do
      "${clean_env[@]}" /usr/bin/time -f %R -o "$program.faults" "$program" >/dev/null
      cat "$program.faults" >>"$program.faults.all"
    done
  done
  for program in "$@"; do
    sort -n "$program.faults.all" | sed -n "$(((runs + 1) / 2))p"
    rm "$program.faults.all"
  done
}

# build TARGET DIR: builds greeter and the plain-C program for TARGET in DIR.
build() {
  local target=$1 dir=$2 cc=gcc configure=()
  if [[ $target != "$host" ]]; then
    cc=$target-gcc
    configure=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/linux-gnu-cross.cmake" -DGREETER_TARGET_TRIPLET="$target")
  fi
  rm -rf "$dir"
  cmake -S . -B "$dir/greeter" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${configure[@]}" \
    >"$dir.configure.log" 2>&1 || fail "configuring greeter for $target failed: see $dir.configure.log"
  cmake --build "$dir/greeter" >"$dir.build.log" 2>&1 || fail "building greeter for $target failed: see $dir.build.log"
  "$cc" -O2 -pthread tests/fixtures/plain.c -o "$dir/plain" || fail "building plain C for $target failed"
}

printf 'gcc %s, cmake %s\n' "$(gcc -dumpfullversion)" "$(cmake --version | sed -n '1s/.* //p')"
command -v valgrind >/dev/null && valgrind --version
command -v qemu-aarch64 >/dev/null && qemu-aarch64 --version | head -n 1
printf '\n| Target | Counted by | greeter | plain C | ratio | pages touched, greeter / plain C |\n'
printf '| --- | --- | ---: | ---: | ---: | ---: |\n'
dearer=()
for target in "${targets[@]}"; do
  reason=$(unmeasurable "$target")
  if [[ -n $reason ]]; then
    [[ $# -eq 0 ]] || fail "$target cannot be measured: $reason"
    printf '| %s | not measured: %s | | | | |\n' "$target" "$reason"
    continue
  fi
  dir=build/cost/$target
  mkdir -p build/cost
  build "$target" "$dir"
  greeter_count=$(instructions "$target" "$dir/greeter/greeter")
  plain_count=$(instructions "$target" "$dir/plain")
  if on_host "$target"; then
    counter=callgrind
    mapfile -t faults < <(minor_faults "$dir/greeter/greeter" "$dir/plain")
    pages="${faults[0]} / ${faults[1]}"
  else
    counter="$(emulator "$target" | head -n 1), $(libraries "$target")"
    pages="not under qemu"
  fi
  printf '| %s | %s | %s | %s | %s× | %s |\n' "$target" "$counter" "$greeter_count" "$plain_count" \
    "$(awk -v a="$greeter_count" -v b="$plain_count" 'BEGIN { printf "%.3f", a / b }')" "$pages"
  [[ $greeter_count -le $plain_count ]] || dearer+=("$target")
done
# Under Wine, callgrind would count Wine's own start-up, in several
# processes, millions of instructions beside the program's.
printf '| x86_64-w64-mingw32 | not measured: Wine has no count of one program alone | | | | |\n'

[[ ${#dearer[@]} -eq 0 ]] || fail "greeter costs more instructions than plain C on: ${dearer[*]}"
printf '\npassed: greeter costs no more instructions than plain C on any target measured\n'
