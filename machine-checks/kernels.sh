#!/usr/bin/env bash
# Boots Debian's own kernel of each machine of machine-checks/kernels.txt under
# qemu-system, in software emulation, with a small root made from Debian's
# packages of that architecture and greeter built for its target, and runs
# there the tests that qemu-user cannot: the table of runs with the start
# failure and the missing library, memcheck, helgrind and drd where Debian
# has valgrind for the architecture, and the fault test. Prints one line an
# architecture:
#   ARCH KERNEL RESULT
# where KERNEL is the guest's uname -r and RESULT is "passed:" and what ran,
# "failed:" and the log, or "skipped:" and the reason. Exits non-zero on any
# failure. The machines run in parallel, as many as there are cores, each
# with a time-out (KERNELS_TIMEOUT seconds, 1800 by default). Each machine's
# log, build/kernels/ARCH.log, ends with the CPU seconds of each phase.
#
# Usage: bash machine-checks/kernels.sh [ARCH...]
#   ARCH  a Debian architecture of machine-checks/kernels.txt. Without one, all
#         of them; amd64 runs on the host's own kernel, in the workflows.
set -euo pipefail
cd "$(dirname "$0")/.."

top=$PWD/build/kernels
timeout=${KERNELS_TIMEOUT:-1800}
max_jobs=$(nproc)
hz=$(getconf CLK_TCK)

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
declare -A row=() triplet_of=()
order=()
read_table machine-checks/kernels.txt row order
read_targets
# Each machine is the glibc target of its architecture, and each target
# whose runs say kernel has a machine.
for target in "${target_order[@]}"; do
  if [[ ${target_libc[$target]} == glibc && " ${target_runs[$target]} " == *" kernel "* ]]; then
    [[ -v row[${target_arch[$target]}] ]] || fail "targets.txt runs $target on its kernel, which machine-checks/kernels.txt lacks"
    triplet_of[${target_arch[$target]}]=$target
  fi
done
for arch in "${order[@]}"; do
  [[ -v triplet_of[$arch] ]] || fail "machine-checks/kernels.txt boots $arch, whose glibc target in targets.txt does not run on its kernel"
done
architectures=("$@")
[[ $# -gt 0 ]] || architectures=("${order[@]}")

for tool in cmake ninja cpio dpkg-deb apt-get timeout jq; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done
host_codename=${release_codename[$(this_release)]}

# apt_config FILE LISTS ARCH...: an apt configuration of its own, apart from
# the host's packages and their state, for the Debian release whose indexes
# are in LISTS, that sees packages of the architectures ARCH alone.
apt_config() {
  local file=$1 lists=$2 arch
  shift 2
  {
    printf 'Dir::Etc::SourceList "%s/sources.list"; Dir::Etc::SourceParts "%s/none";\n' "$lists" "$lists"
    printf 'Dir::Etc::Preferences "%s/none/preferences"; Dir::Etc::PreferencesParts "%s/none";\n' "$lists" "$lists"
    printf 'Dir::State "%s"; Dir::State::Lists "%s/lists"; Dir::State::status "%s/status";\n' "$lists" "$lists" "$lists"
    printf 'Dir::Cache "%s.cache"; Debug::NoLocking "true"; APT::Sandbox::User "root";\n' "$file"
    printf 'APT::Install-Recommends "false";\n'
    printf 'APT::Architecture "%s";\nAPT::Architectures {' "$1"
    for arch in "$@"; do printf ' "%s";' "$arch"; done
    printf ' };\n'
  } >"$file"
  mkdir -p "$file.cache/archives/partial"
}

# update RELEASE ARCH...: the indexes of RELEASE for those architectures,
# from the archive that the host's own release comes from.
update() {
  local release=$1 lists=$top/apt/$1 codename=${release_codename[$1]}
  shift
  mkdir -p "$lists/lists/partial" "$lists/none"
  : >"$lists/status"
  # shellcheck disable=SC2016 # apt's own fields
  apt-get indextargets --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' |
    awk -v host="$host_codename" '$1 == "deb" && $3 ~ "^" host "(-|$)" { print $2, $3, $4 }' | sort -u |
    while read -r site suite component; do
      printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s %s\n' \
        "$site" "$codename${suite#"$host_codename"}" "$component"
    done >"$lists/sources.list"
  [[ -s $lists/sources.list ]] || fail "the host's apt sources name no Debian archive of $host_codename"
  apt_config "$lists/apt.conf" "$lists" "$@"
  APT_CONFIG=$lists/apt.conf apt-get update -qq >"$lists/update.log" 2>&1 ||
    fail "apt-get update for Debian $release failed: see $lists/update.log"
}

# The steps of check, each of one machine: they read check's variables (the
# row's fields, dir, log, root) and set those that the later steps need.
# check runs in a subshell of its own, which broken ends.

# broken WHAT: ends the machine's check with a failure, and its reason in
# its log.
broken() {
  printf '%s: %s\n' "$arch" "$1" >>"$log"
  printf '%s - failed: %s (see %s)\n' "$arch" "$1" "$log"
  exit 1
}

# build_programs: greeter, as every target is built; the plain-C program
# with the same cross compiler; and cases, the table of runs as the build's
# tests have it.
build_programs() {
  if ! { GREETER_TARGET_TRIPLET=$triplet GREETER_TARGET_COMPILER=gcc cmake --preset target -B "$dir/build" &&
    cmake --build "$dir/build" --target greeter; } >>"$log" 2>&1; then
    broken "building greeter for $triplet failed"
  fi
  "$triplet-gcc" -O2 -pthread tests/fixtures/plain.c -o "$dir/plain" >>"$log" 2>&1 ||
    broken "building plain C with $triplet-gcc failed"
  # The case is the word after run_case.sh in each test's command.
  mapfile -t cases < <(ctest --test-dir "$dir/build" --show-only=json-v1 -L '^table$' |
    jq -r '.tests[].command | . as $c | (map(endswith("/run_case.sh")) | index(true)) as $i | select($i != null) | $c[$i + 1]')
  [[ ${#cases[@]} -gt 0 ]] || broken "the build lists no case of the table of runs"
}

# valgrind_tools ARRAY: fills ARRAY with valgrind's tools that the tests run
# on glibc, as tests/valgrind.txt gives them; valgrind_options TOOL ARRAY,
# with TOOL's options there, a file named in the guest's copy of tests/.
valgrind_tools() {
  local -n tools_of=$1
  local tool libcs options
  while read -r tool libcs options; do
    [[ ",$libcs," != *",glibc,"* ]] || tools_of+=("$tool")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' tests/valgrind.txt)
}
valgrind_options() {
  local -n options_of=$2
  local tool libcs options option
  while read -r tool libcs options; do
    [[ $tool == "$1" ]] || continue
    for option in ${options//,/ }; do
      case $option in
        -) continue ;;
        *@glibc) option=${option%@glibc} ;;
        *@*) continue ;;
      esac
      options_of+=("${option/#--suppressions=/--suppressions=/greeter/tests/}")
    done
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' tests/valgrind.txt)
}

# make_root: the kernel in dir/kernel, and the root: the packages with every
# library that they need, valgrind (and tools, its tools that run) where
# Debian has it for the architecture, the programs and the tests.
make_root() {
  export APT_CONFIG=$dir/apt.conf
  apt_config "$APT_CONFIG" "$top/apt/$release" "$arch"
  # coreutils: busybox's rm cannot keep to one file system, as the scripts'
  # cleanup asks.
  local image packages=(busybox-static coreutils libc-bin bash strace bsdutils util-linux) libraries
  read -r -a libraries <<<"${target_libraries[$triplet]}"
  packages+=("${libraries[@]}")
  image=$(apt-cache depends "$kernel" 2>>"$log" | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
  [[ -n $image ]] || broken "$kernel of Debian $release names no kernel image for $arch"
  if [[ -n $(apt-cache show --no-all-versions valgrind 2>/dev/null) ]]; then
    packages+=(valgrind)
    valgrind_tools tools
  fi
  mkdir -p "$top/kernels"
  (cd "$top/kernels" && apt-get download "$image") >>"$log" 2>&1 || broken "downloading $image failed"
  apt-get install -y -qq --download-only "${packages[@]}" >>"$log" 2>&1 ||
    broken "downloading ${packages[*]} failed"

  local deb debs=("$top/kernels/${image}_"*.deb)
  mkdir -p "$root/greeter" "$dir/kernel"
  # The machine boots without modules: the kernel's package without them.
  dpkg-deb --fsys-tarfile "${debs[-1]}" | tar -x -C "$dir/kernel" --exclude=./lib/modules --exclude=./usr/lib/modules ||
    broken "unpacking $image failed"
  for deb in "$APT_CONFIG.cache/archives/"*.deb; do dpkg-deb -x "$deb" "$root"; done
  # Debian 13's packages are /usr-merged: the kernel and the programs'
  # loaders look in /bin and /lib.
  for deb in bin sbin lib lib64; do
    if [[ -d $root/usr/$deb && ! -e $root/$deb ]]; then ln -s "usr/$deb" "$root/$deb"; fi
  done
  # What the tests do not use, so that the root fits a small machine's memory:
  # valgrind's other tools and its libraries for writing tools, the C
  # library's character sets and locales, the documentation.
  (cd "$root" && rm -rf usr/share/doc usr/share/man usr/share/locale usr/share/info usr/share/i18n \
    usr/share/zoneinfo usr/lib/locale usr/lib/*/gconv usr/lib/*/valgrind)
  if [[ -d $root/usr/libexec/valgrind ]]; then
    find "$root/usr/libexec/valgrind" -type f ! -name '*.supp' ! -name 'memcheck-*' ! -name 'helgrind-*' \
      ! -name 'drd-*' ! -name 'vgpreload_core-*' ! -name 'vgpreload_memcheck-*' ! -name 'vgpreload_helgrind-*' \
      ! -name 'vgpreload_drd-*' -delete
  fi
  # valgrind needs the libraries' symbols, which Debian keeps in libc6-dbg
  # (helgrind stops on an assertion without libc's; every tool finds the
  # loader's string functions by theirs), but not their debug information,
  # which it would decompress and read at each start: only the loader's is
  # kept, whose inlined frames the MIPS suppression names.
  if [[ -d $root/usr/lib/debug/.build-id ]]; then
    local loader id="" file
    loader=$(elf_interpreter "$dir/build/greeter")
    loader=$(find "$root" -name "${loader##*/}" -type f -print -quit)
    [[ -z $loader ]] || id=$(readelf -n "$loader" | sed -n 's/^ *Build ID: \([0-9a-f]*\)$/\1/p')
    [[ -n $id ]] || broken "the root has no loader with a build ID, whose symbols valgrind needs"
    while read -r file; do
      [[ $file == */.build-id/${id:0:2}/${id:2}.debug ]] || "$triplet-objcopy" --strip-debug "$file" >>"$log" 2>&1 ||
        broken "removing the debug information of $file failed"
    done < <(find "$root/usr/lib/debug" -type f -name '*.debug')
  fi
  mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/tmp" "$root/root"
  cp "$dir/build/greeter" "$dir/plain" "$root/greeter/"
  cp -r tests "$root/greeter/tests"
  # The tests' library takes what every script shares from shell/.
  cp -r shell "$root/greeter/shell"
  cp machine-checks/kernel_guest.sh "$root/greeter/"
}

# write_plan: what the guest runs, in root/greeter/plan, and the initramfs
# of the root. The valgrind tools get the options of the workflows' tests,
# and what the row says that this machine needs for reports that are not
# greeter's (see docs/platforms.md):
#   probes  the stack-clash probes of greeter's own frames write below the
#           stack pointer, on purpose
#   fpabi   MIPS's loader reads its cached FP ABI before it is set, while
#           it loads valgrind's preloaded library
#   rseq    valgrind 3.19 does not know MIPS's rseq call, and says so on
#           standard error: glibc is told not to register
write_plan() {
  local valgrind_tools=("${tools[@]}") valgrind_env=() option_lists=() quirk tool
  for tool in "${tools[@]}"; do
    local -a "${tool}_options=()"
    valgrind_options "$tool" "${tool}_options"
    option_lists+=("${tool}_options")
  done
  for quirk in ${quirks//,/ }; do
    case $quirk in
      -) ;;
      probes) memcheck_options+=(--ignore-range-below-sp=1024-1) ;;
      fpabi) memcheck_options+=(--suppressions=/greeter/valgrind_mips.supp) && cp machine-checks/valgrind_mips.supp "$root/greeter/" ;;
      rseq) valgrind_env=(GLIBC_TUNABLES=glibc.pthread.rseq=0) ;;
      *) broken "machine-checks/kernels.txt names no such valgrind quirk as '$quirk'" ;;
    esac
  done
  if [[ $faults == enosys ]]; then faults_options=(--enosys-only); fi
  declare -p cases valgrind_tools valgrind_env "${option_lists[@]}" faults_options >"$root/greeter/plan"
  # busybox gives the tools that no package here brings, bash runs the rest.
  printf '#!/bin/busybox sh\n/bin/busybox --install -s\nexec bash /greeter/kernel_guest.sh </dev/console >/dev/console 2>&1\n' \
    >"$root/init"
  chmod +x "$root/init"
  (cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$dir/initrd" ||
    broken "making the initramfs failed"
}

# boot: the machine, with what its row needs, until it powers off or its
# time is up; status is qemu's exit status. The log says what the machine
# did; the kernel, the root and its packages take some hundreds of MiB an
# architecture, and are removed after.
boot() {
  local options=() vmlinux dtb need
  vmlinux=("$dir/kernel/boot/"vmlinu?-*)
  for need in ${firmware//,/ }; do
    case $need in
      -) ;;
      dtb:*) dtb=("$dir/kernel/usr/lib/linux-image-"*/"${need#dtb:}") && options+=(-dtb "${dtb[0]}") ;;
      bios:*) options+=(-bios "${need#bios:}") ;;
      # The machine's clock counts the instructions run, not the host's time:
      # a timer that fires only at an exact count (the Raspberry Pi's) is
      # otherwise passed while a loaded host holds the machine back, and
      # the machine then sleeps until the counter comes round again.
      icount) options+=(-icount shift=auto) ;;
      *) broken "'$need' is not a need of a machine" ;;
    esac
  done
  [[ $cpu == - ]] || options+=(-cpu "$cpu")
  [[ $cmdline != - ]] || cmdline=""
  # What the tests do not need, and emulated costs seconds at each boot: the
  # self-tests of the kernel's built-in ciphers and hashes, and a network
  # card, with its firmware's own start.
  options+=(-nic none)
  rm -f "$dir/qemu.pid" "$dir/status"
  # shellcheck disable=SC2016 # the inner shell's
  {
    timeout --foreground --kill-after=10 "$timeout" bash -c 'echo "$$" >"$0" && exec "$@"' "$dir/qemu.pid" \
      "$qemu" -accel tcg -M "$machine" "${options[@]}" -m "$memory" -smp 1 \
      -nographic -no-reboot -kernel "${vmlinux[0]}" -initrd "$dir/initrd" \
      -append "console=$console panic=-1 quiet cryptomgr.notests $cmdline" </dev/null 2>&1 || echo "$?" >"$dir/status"
  } | console >>"$log"
  [[ ! -s $dir/status ]] || status=$(<"$dir/status")
  rm -rf "$dir/kernel" "$root" "$dir/initrd" "$APT_CONFIG.cache"
}

# console: copies the machine's console, and after the guest's word of its
# result the CPU seconds that qemu spent on each phase, read from its own
# process, since the guest's clocks count instructions under icount: one
# line "cpu: boot S, table S, valgrind.TOOL S, ..., faults S, total S", the
# boot up to the guest's first test, the table all its cases.
console() {
  local line name pid="" now start=0 sums=() table=0 joined
  while IFS= read -r line; do
    printf '%s\n' "$line"
    line=${line%$'\r'}
    [[ $line == 'kernels: '* ]] || continue
    [[ -n $pid ]] || read -r pid 2>/dev/null <"$dir/qemu.pid" || continue
    now=$(cpu_seconds "$pid") || continue
    case $line in
      'kernels: uname: '*) sums+=("boot $now") ;;
      'kernels: start: '*) start=$now ;;
      'kernels: passed: '* | 'kernels: failed: '*)
        name=${line#kernels: *: } name=${name%% *}
        if [[ " ${cases[*]} " == *" $name "* ]]; then
          table=$(awk -v sum="$table" -v now="$now" -v start="$start" 'BEGIN { printf "%.1f", sum + now - start }')
        else
          sums+=("$name $(awk -v now="$now" -v start="$start" 'BEGIN { printf "%.1f", now - start }')")
        fi
        ;;
      'kernels: result: '*)
        joined=$(printf '%s, ' "${sums[@]:0:1}" "table $table" "${sums[@]:1}" "total $now")
        printf "cpu: %s (qemu's seconds)\n" "${joined%, }"
        ;;
    esac
  done
}

# cpu_seconds PID: the CPU seconds, user and system, that process PID and
# the children that it waited for have spent.
cpu_seconds() {
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  read -r -a fields <<<"${stat##*) }"
  awk -v hz="$hz" -v ticks="${fields[*]:11:4}" 'BEGIN { split(ticks, t, " "); printf "%.1f", (t[1] + t[2] + t[3] + t[4]) / hz }'
}

# verdict: the machine's line, from what the guest said on its console.
verdict() {
  local said uname result
  said=$(tr -d '\r' <"$log" | sed -n 's/^kernels: //p')
  uname=$(sed -n 's/^uname: //p' <<<"$said")
  result=$(sed -n 's/^result: //p' <<<"$said")
  if [[ $status -eq 124 || $status -eq 137 ]]; then
    broken "no end within $timeout s"
  elif [[ -z $uname ]]; then
    broken "the guest did not start its tests (qemu's exit status $status)"
  elif [[ $result != passed ]]; then
    printf '%s %s %s (see %s)\n' "$arch" "$uname" "${result:-failed: the guest did not finish}" "$log"
  else
    printf '%s %s passed: %d cases, valgrind %s, faults %s\n' "$arch" "$uname" "${#cases[@]}" \
      "${tools[*]:-none: Debian has none for $arch}" "${faults_options[*]:-in full}"
  fi
}

# check ARCH: builds, boots and tests ARCH, and prints its line.
check() {
  local arch=$1 triplet=${triplet_of[$1]} release kernel qemu machine cpu console memory faults quirks firmware cmdline
  read -r release kernel qemu machine cpu console memory faults quirks firmware cmdline <<<"${row[$arch]}"
  local dir=$top/$arch log=$top/$arch.log root=$top/$arch/root cases=() tools=() faults_options=() status=0
  rm -rf "$dir" "$log"
  mkdir -p "$dir"
  command -v "$qemu" >/dev/null || broken "$qemu was not found"
  local me=$BASHPID before built rooted
  before=$(cpu_seconds "$me")
  build_programs
  built=$(cpu_seconds "$me")
  make_root
  write_plan
  rooted=$(cpu_seconds "$me")
  awk -v a="$before" -v b="$built" -v c="$rooted" \
    'BEGIN { printf "cpu: build %.1f, root %.1f (the host'"'"'s seconds)\n", b - a, c - b }' >>"$log"
  boot
  verdict
}

mkdir -p "$top"
declare -A releases=()
for arch in "${architectures[@]}"; do
  if [[ $arch == amd64 ]]; then continue; fi
  [[ -v row[$arch] ]] || fail "'$arch' is not an architecture of machine-checks/kernels.txt"
  read -r release _ <<<"${row[$arch]}"
  [[ -v release_codename[$release] ]] || fail "machine-checks/kernels.txt takes $arch from '$release', no release of releases.txt"
  releases[$release]+=" $arch"
done
for release in "${!releases[@]}"; do
  # shellcheck disable=SC2086 # one word an architecture
  update "$release" ${releases[$release]}
done

printf '%s\n' "ARCH KERNEL RESULT"
for arch in "${architectures[@]}"; do
  if [[ $arch == amd64 ]]; then
    printf '%s %s skipped: the host runs it on its own kernel, in the workflows\n' "$arch" "$(uname -r)" >"$top/$arch.line"
    continue
  fi
  while [[ $(jobs -rp | wc -l) -ge $max_jobs ]]; do wait -n || true; done
  check "$arch" >"$top/$arch.line" &
done
wait
failures=0
for arch in "${architectures[@]}"; do
  # A check that stopped before its line says nothing for itself.
  [[ -s $top/$arch.line ]] || printf '%s - failed: the check stopped early (see %s)\n' "$arch" "$top/$arch.log" >"$top/$arch.line"
  cat "$top/$arch.line"
  if grep -q '^[^ ]* [^ ]* failed' "$top/$arch.line"; then failures=$((failures + 1)); fi
done
[[ $failures -eq 0 ]] || fail "$failures of the architectures failed: see each one's log"
