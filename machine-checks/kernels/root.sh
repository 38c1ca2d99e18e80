#!/usr/bin/env bash
# Makes the guest of one machine of machine-checks/kernels.txt, without
# booting it: greeter built for the machine's glibc target as every target
# is built, the plain-C program with the same cross compiler, Debian's
# kernel for the machine, and the root that boots from it as an initramfs:
# Debian's packages of that architecture with every library that they need,
# valgrind where Debian has it for the architecture, the project's tests and
# the guest's init (kernels/guest.sh), and the plan that the guest runs. It
# leaves in build/kernels/ARCH the kernel (kernel/), the root (root/), the
# initramfs (initrd) and the machine's facts (machine), which boot.sh reads,
# and prints a last line "cpu: build S, root S (the host's seconds)".
#
# Usage: bash machine-checks/kernels/root.sh ARCH
#   ARCH  a Debian architecture of machine-checks/kernels.txt

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source=SCRIPTDIR/machines.sh
source machine-checks/kernels/machines.sh
[[ $# -eq 1 ]] || fail "usage: root.sh ARCH"
arch=$1
read_machines
machine_fields "$arch"
machine_paths "$arch"
for tool in cmake ninja cpio mmdebstrap jq "$triplet-gcc" "$triplet-objcopy"; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done
rm -rf "$dir"
mkdir -p "$dir"
started=$(process_cpu_seconds $$)

# build_programs: greeter, the plain-C program, and cases, the table of runs
# as the build's tests have it.
build_programs() {
  GREETER_TARGET_TRIPLET=$triplet GREETER_TARGET_COMPILER=${target_package_compiler[$triplet]} cmake --preset target -B "$dir/build" ||
    fail "configuring greeter for $triplet failed"
  cmake --build "$dir/build" --target greeter || fail "building greeter for $triplet failed"
  "$triplet-gcc" -O2 -pthread tests/fixtures/plain.c -o "$dir/plain" ||
    fail "building plain C with $triplet-gcc failed"
  # The case is the word after run_case.sh in each test's command.
  mapfile -t cases < <(ctest --test-dir "$dir/build" --show-only=json-v1 -L '^table$' |
    jq -r '.tests[].command | . as $c | (map(endswith("/run_case.sh")) | index(true)) as $i | select($i != null) | $c[$i + 1]')
  [[ ${#cases[@]} -gt 0 ]] || fail "the build lists no case of the table of runs"
}

# valgrind_tools: tools, valgrind's tools that the tests run on glibc, as
# tests/valgrind.txt gives them; valgrind_options TOOL ARRAY fills ARRAY
# with TOOL's options there, a file named in the guest's copy of tests/.
valgrind_tools() {
  local tool
  for tool in "${valgrind_order[@]}"; do
    [[ ! -v valgrind_options_on[$tool/glibc] ]] || tools+=("$tool")
  done
}
valgrind_options() {
  local -n options_of=$2
  local option key=$1/glibc
  for option in ${valgrind_options_on[$key]}; do
    options_of+=("${option/#--suppressions=/--suppressions=/greeter/tests/}")
  done
}

# host_sources: the apt sources of the machine's release, one a line, in the
# archives that the host's own release comes from.
host_sources() {
  local codename=${release_codename[$release]} host_codename
  host_codename=${release_codename[$(this_release)]}
  # shellcheck disable=SC2016 # apt's own fields
  apt-get indextargets --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' |
    awk -v host="$host_codename" '$1 == "deb" && $3 ~ "^" host "(-|$)" { print $2, $3, $4 }' | sort -u |
    while read -r site suite component; do
      printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s %s\n' \
        "$site" "$codename${suite#"$host_codename"}" "$component"
    done
}

# make_root: the kernel in dir/kernel, and the root: the packages with every
# library that they need, /usr-merged for the kernel and the programs'
# loaders, which look in /bin and /lib; valgrind where Debian has it for the
# architecture; the programs and the tests.
make_root() {
  local sources libraries joined
  mapfile -t sources < <(host_sources)
  [[ ${#sources[@]} -gt 0 ]] || fail "the host's apt sources name no Debian archive of its own release"
  read -r -a libraries <<<"${target_libraries[$triplet]}"
  # coreutils: busybox's rm cannot keep to one file system, as the scripts'
  # cleanup asks.
  printf -v joined '%s,' busybox-static coreutils libc-bin bash strace bsdutils util-linux "${libraries[@]}"
  # valgrind as a pattern, which may match nothing, where a missing name
  # would stop the root.
  # shellcheck disable=SC2016 # expanded by mmdebstrap's shell
  mmdebstrap --quiet --variant=extract --architectures="$arch" --include="${joined%,}" \
    --include='?and(?exact-name(valgrind),?not(?virtual))' --hook-dir=/usr/share/mmdebstrap/hooks/merged-usr \
    --extract-hook="$(printf 'bash %q "$1" %q %q' "$PWD/machine-checks/kernels/kernel_image.sh" "$kernel" "$dir/kernel")" \
    "${release_codename[$release]}" "$root" "${sources[@]}" || fail "making the root of Debian $release for $arch failed"
  [[ ! -e $root/usr/bin/valgrind ]] || valgrind_tools
  mkdir -p "$root/greeter"
  # What the tests do not use, so that the root fits a small machine's memory:
  # valgrind's other tools and its libraries for writing tools, the C
  # library's character sets and locales, the documentation.
  (cd "$root" && rm -rf usr/share/doc usr/share/man usr/share/locale usr/share/info usr/share/i18n \
    usr/share/zoneinfo usr/lib/locale usr/lib/*/gconv usr/lib/*/valgrind)
  if [[ -d $root/usr/libexec/valgrind ]]; then
    local kept=(! -name '*.supp' ! -name 'vgpreload_core-*') tool
    for tool in "${tools[@]}"; do kept+=(! -name "$tool-*" ! -name "vgpreload_$tool-*"); done
    find "$root/usr/libexec/valgrind" -type f "${kept[@]}" -delete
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
    [[ -n $id ]] || fail "the root has no loader with a build ID, whose symbols valgrind needs"
    while read -r file; do
      [[ $file == */.build-id/${id:0:2}/${id:2}.debug ]] || "$triplet-objcopy" --strip-debug "$file" ||
        fail "removing the debug information of $file failed"
    done < <(find "$root/usr/lib/debug" -type f -name '*.debug')
  fi
  mkdir -p "$root/proc" "$root/sys" "$root/dev" "$root/tmp" "$root/root" "$root/greeter/machine-checks/kernels"
  cp "$dir/build/greeter" "$dir/plain" "$root/greeter/"
  cp -r tests "$root/greeter/tests"
  # The tests and the guest take what every script shares from shell/, and
  # the loaded tables, since the guest has no cmake to read them: without
  # this machine's identity, which is not the guest's.
  cp -r shell "$root/greeter/shell"
  { cat "$tables_file" && printf "tables_host_machine='' tables_host_arch='' tables_host_target=''\n" &&
    printf "tables_host_unknown='the tables are a copy, from another machine'\n"; } >"$root/greeter/tables.sh"
  cp machine-checks/kernels/guest.sh "$root/greeter/machine-checks/kernels/"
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
  local valgrind_tools=("${tools[@]}") valgrind_env=() option_lists=() need tool
  for tool in "${tools[@]}"; do
    local -a "${tool}_options=()"
    valgrind_options "$tool" "${tool}_options"
    option_lists+=("${tool}_options")
  done
  for need in ${valgrind_needs//,/ }; do
    case $need in
      -) ;;
      probes) memcheck_options+=(--ignore-range-below-sp=1024-1) ;;
      fpabi) memcheck_options+=(--suppressions=/greeter/valgrind_mips.supp) && cp machine-checks/kernels/valgrind_mips.supp "$root/greeter/" ;;
      rseq) valgrind_env=(GLIBC_TUNABLES=glibc.pthread.rseq=0) ;;
      *) fail "machine-checks/kernels.txt names no such need of valgrind as '$need'" ;;
    esac
  done
  if [[ $faults == enosys ]]; then faults_options=(--enosys-only); fi
  declare -p cases valgrind_tools valgrind_env "${option_lists[@]}" faults_options >"$root/greeter/plan"
  # busybox gives the tools that no package here brings, bash runs the rest.
  printf '#!/bin/busybox sh\n/bin/busybox --install -s\nexec bash %s </dev/console >/dev/console 2>&1\n' \
    /greeter/machine-checks/kernels/guest.sh >"$root/init"
  chmod +x "$root/init"
  (cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$dir/initrd" ||
    fail "making the initramfs failed"
}

cases=() tools=() faults_options=()
build_programs
built=$(process_cpu_seconds $$)
make_root
write_plan
rooted=$(process_cpu_seconds $$)
# What boot.sh and verdict.sh need, resolved here once.
declare -p arch triplet release qemu machine cpu console memory boot_with cmdline cases tools faults_options >"$dir/machine"
awk -v a="$started" -v b="$built" -v c="$rooted" \
  'BEGIN { printf "cpu: build %.1f, root %.1f (the host'"'"'s seconds)\n", b - a, c - b }' | tee "$dir/cpu"
