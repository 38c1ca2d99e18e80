# shellcheck shell=bash
# Sourced by the scripts that read targets.txt, tools.txt, releases.txt,
# machine-checks/kernels.txt, machine-checks/runtimes.txt,
# machine-checks/oci_runtimes.txt, tests/js_runtimes.txt, tests/mutants.txt,
# tests/valgrind.txt, tests/faults/errors.txt or .ci/stages.txt. It parses
# none of them: cmake/resolve_tables.cmake, the one reader, writes them as
# bash arrays, which this loads (and has written afresh whenever a table, or
# this machine's release or architecture, has changed since). It sources
# shell/lib.sh too.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The checkout that this file is of.
tables_top=${BASH_SOURCE[0]%/*}
[[ ${BASH_SOURCE[0]} == */* ]] || tables_top=.
tables_top=$(cd "$tables_top/.." && pwd)
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$tables_top/shell/lib.sh"

# load_tables: loads the tables as they hold on this machine's release.
# They are kept in build/tables.sh, or in TMPDIR where the checkout cannot
# be written; GREETER_TABLES names a file of them to take as it is (a copy
# where no cmake is, say). tables_file is the file that it loaded.
load_tables() {
  local top=$tables_top key file dir line
  if [[ -n ${GREETER_TABLES-} ]]; then
    tables_file=$GREETER_TABLES
    # shellcheck source=/dev/null
    source "$GREETER_TABLES"
    return
  fi
  key=$(cd "$top" && cksum targets.txt releases.txt tools.txt machine-checks/kernels.txt machine-checks/runtimes.txt \
    machine-checks/oci_runtimes.txt tests/js_runtimes.txt tests/valgrind.txt tests/faults/errors.txt .ci/stages.txt \
    tests/mutants.txt cmake/targets.cmake \
    cmake/resolve_tables.cmake /etc/os-release) || fail "the tables cannot be read"
  # And this machine's architecture: a root of another one (an i386 chroot)
  # may share the checkout, and the tables hold the host's identity.
  key="${key//$'\n'/ } $(uname -m) $(dpkg --print-architecture 2>/dev/null || true)"
  dir=${TMPDIR:-/tmp}/greeter-tables-$EUID
  for file in "$top/build/tables.sh" "$dir/${top//\//%}.sh"; do
    if [[ -r $file ]] && read -r line <"$file" && [[ $line == "tables_key='$key'" ]]; then
      tables_file=$file
      # shellcheck source=/dev/null
      source "$file"
      return
    fi
  done
  file=$top/build/tables.sh
  if ! mkdir -p "$top/build" 2>/dev/null || [[ ! -w $top/build ]]; then
    { mkdir -p "$dir" && chmod 700 "$dir"; } || fail "neither $top/build nor $dir can be written, for the tables"
    file="$dir/${top//\//%}.sh"
  fi
  command -v cmake >/dev/null || fail "cmake, which reads the tables, was not found: install the README's packages"
  cmake -DOUTPUT="$file.$$" -DTABLES_KEY="$key" -P "$top/cmake/resolve_tables.cmake" >&2 ||
    fail "cmake/resolve_tables.cmake could not read the tables"
  mv -f "$file.$$" "$file"
  tables_file=$file
  # shellcheck source=/dev/null
  source "$file"
}
# shellcheck disable=SC2034 # filled by what load_tables sources
declare -A release_codename=() release_stable=() releases_named=() tool_on=() valgrind_options_on=()
# shellcheck disable=SC2034
declare -A target_compilers=() target_libc=() target_arch=() target_libraries=() target_platform=() target_machines=()
# shellcheck disable=SC2034
declare -A target_emulator=() target_runs=() target_builds=() target_ships=() target_packages=() target_file_suffix=()
# shellcheck disable=SC2034
declare -A target_hardening=() target_package_compiler=() tool_releases=() tool_recommends=()
# shellcheck disable=SC2034
declare -A answer_runtime=() answer_version=() answer_as=() answer_setting=() answer_glibc=() answer_musl=()
# shellcheck disable=SC2034
declare -A runtime_cgroups=() runtime_images=() runtime_command=()
# shellcheck disable=SC2034
declare -A javascript_binary=() javascript_script=() javascript_alone=()
# shellcheck disable=SC2034
declare -A call_errors=() stage_where=() stage_how=() stage_needs=() stage_installs=() stage_what=()
# shellcheck disable=SC2034
release_order=() target_order=() target_columns=() tool_order=() kernel_order=() kernel_columns=() valgrind_order=()
# shellcheck disable=SC2034
answer_order=() runtime_order=() javascript_order=() call_order=() stage_order=() mutant_order=()
# shellcheck disable=SC2034
declare -A mutant_find=() mutant_replace=()
# shellcheck disable=SC2034 # the callers'
tables_file="" tables_release="" tables_host_machine="" tables_host_arch="" tables_host_target="" tables_host_unknown=""
load_tables

# The host's identity, as cmake/targets.cmake's greeter_host_identity found
# it for the tables, the same answer as the build's:
#   host_machine  its kernel's machine, as uname -m names it and targets.txt's
#                 machines do
#   host_arch     Debian's architecture of its packages
#   host_target   its GNU triplet: the row of targets.txt of its own build
# Where dpkg cannot say the last two, asking for one stops the script, and so
# does asking for any in a copy of the tables made on another machine.
host_machine() {
  [[ -n $tables_host_machine ]] || fail "$tables_host_unknown"
  printf '%s\n' "$tables_host_machine"
}
host_arch() {
  [[ -n $tables_host_arch ]] || fail "$tables_host_unknown"
  printf '%s\n' "$tables_host_arch"
}
host_target() {
  [[ -n $tables_host_target ]] || fail "$tables_host_unknown"
  printf '%s\n' "$tables_host_target"
}

# What the tables hold, once loaded, each column's array named after the
# table's head:
#   release_order, release_COLUMN   releases.txt (release_codename,
#                  release_stable) by release; releases_named, the releases
#                  that each word of a list of releases names (stable too)
#   target_order, target_COLUMN     targets.txt (target_arch, target_ships
#                  and so on) by target, as it holds on this release: an
#                  entry that holds on other releases alone is left out, and
#                  a list is joined by spaces; builds is the releases that it
#                  names, stable spelt out
#   tool_order, tool_COLUMN         tools.txt by package, as written, and
#                  tool_on, the releases that install it
#   kernel_order, kernel_COLUMN     machine-checks/kernels.txt by
#                  architecture, as written (kernel_qemu, kernel_cmdline...)
#   valgrind_order, valgrind_COLUMN tests/valgrind.txt by tool, as written,
#                  and valgrind_options_on, by TOOL/LIBC, the tool's options
#                  on each C library that it runs on, joined by spaces
#   answer_order, answer_COLUMN     machine-checks/runtimes.txt by the number
#                  of its entry, as written (answer_runtime, answer_setting...)
#   runtime_order, runtime_COLUMN   machine-checks/oci_runtimes.txt by
#                  runtime, as written (runtime_cgroups, runtime_command...)
#   javascript_order, javascript_COLUMN  tests/js_runtimes.txt by runtime,
#                  as written (javascript_binary, javascript_script...)
#   call_order, call_errors         tests/faults/errors.txt by system call
#   stage_order, stage_COLUMN       .ci/stages.txt by stage, as written
#   mutant_order, mutant_COLUMN     tests/mutants.txt by mutant, as
#                  written (mutant_find, mutant_replace)

# The Debian release that this machine is, as the tables name it: 12, 13 or
# sid.
this_release() { printf '%s\n' "$tables_release"; }

# releases_in LIST: the releases that LIST, joined by commas or by +, names,
# one a line; the word stable names each stable release.
releases_in() {
  local word
  for word in ${1//[,+]/ }; do
    [[ -v releases_named[$word] ]] || {
      printf "FAIL: '%s' is no release of releases.txt, nor stable\n" "$word" >&2
      return 1
    }
    # shellcheck disable=SC2086 # a list of words
    printf '%s\n' ${releases_named[$word]}
  done
}

# targets_with COLUMN ENTRY: the targets that this release builds whose
# COLUMN holds ENTRY here, one a line, as targets.txt orders them.
targets_with() {
  local target
  local -n column_of=target_$1
  for target in "${target_order[@]}"; do
    [[ " ${target_builds[$target]} " == *" $tables_release "* ]] || continue
    [[ " ${column_of[$target]} " != *" $2 "* ]] || printf '%s\n' "$target"
  done
}

# check_targets TARGET...: stops unless each is a target of targets.txt.
check_targets() {
  local target
  for target in "$@"; do
    [[ -v target_libc[$target] ]] || fail "'$target' is not a target of targets.txt"
  done
}

# installed PACKAGE: whether dpkg has PACKAGE installed.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# missing_package TARGET: the first Debian package of TARGET's row that is
# not installed, where one is not. An npm/NAME entry is no Debian package:
# the tests that need it skip where it is missing.
missing_package() {
  local package
  for package in ${target_packages[$1]}; do
    [[ $package == npm/* ]] || installed "$package" || {
      printf '%s\n' "$package"
      return 0
    }
  done
}

# tools_for RELEASE WHERE: the tools of tools.txt that RELEASE needs, one
# "PACKAGE RECOMMENDS" a line, where RECOMMENDS is yes or no. WHERE is host
# on the machine that CI starts on, root in the roots that it runs itself in.
tools_for() {
  local package
  for package in "${tool_order[@]}"; do
    [[ " ${tool_on[$package]} " == *" $1 "* ]] || continue
    [[ ${tool_releases[$package]} != host || $2 == host ]] || continue
    printf '%s %s\n' "$package" "${tool_recommends[$package]}"
  done
}

# shipping_targets: the targets that ship a package on this release, one a
# line, the Debian packages' first.
shipping_targets() {
  local kind target
  local -A seen=()
  for kind in deb tar zip; do
    for target in $(targets_with ships "$kind"); do
      [[ -v seen[$target] ]] || printf '%s\n' "$target"
      seen[$target]=1
    done
  done
}

# foreign_deb_targets: the targets that ship a Debian package of another
# architecture than this machine's, one a line: its Depends come from its
# row's libraries of that architecture, which must be installed at the
# host's versions (setup/provision.sh installs them where Debian's
# mirror has them).
foreign_deb_targets() {
  local target arch
  arch=$(host_arch)
  for target in $(targets_with ships deb); do
    [[ ${target_arch[$target]} == "$arch" ]] || printf '%s\n' "$target"
  done
}

# release_targets: the shipping targets whose packages this machine can
# make: those of foreign_deb_targets whose libraries are not installed are
# left out, as cmake/deb_libraries.cmake finds them (the configure's
# packaging asks it too).
release_targets() {
  local target deb_targets_of_other_arch=() unready=" " word
  mapfile -t deb_targets_of_other_arch < <(foreign_deb_targets)
  if [[ ${#deb_targets_of_other_arch[@]} -gt 0 ]]; then
    while read -r word target _; do
      [[ $word != missing: ]] || unready+="$target "
    done < <(IFS=';' && cmake -DTARGETS="${deb_targets_of_other_arch[*]}" -P "$tables_top/cmake/deb_libraries.cmake" 2>&1)
  fi
  for target in $(shipping_targets); do
    [[ $unready == *" $target "* ]] || printf '%s\n' "$target"
  done
}

# load_row BUILD_DIR: sets row_NAME for each NAME of BUILD_DIR/row.sh, what
# the build's configure resolved of its row of targets.txt and derived from
# it (cmake/row.cmake says each), and unsets those of a build loaded before.
# shellcheck disable=SC2034 # the callers'
load_row() {
  [[ -f $1/row.sh ]] || fail "$1 holds no configured build of greeter (no row.sh)"
  local name
  for name in "${!row_@}"; do unset "$name"; done
  row_runner=()
  # shellcheck source=/dev/null
  source "$1/row.sh"
}
# What load_row sets, among them (cmake/row.cmake has them all).
# shellcheck disable=SC2034
row_target="" row_compiler="" row_package_compiler="" row_arch="" row_libc="" row_platform="" row_runs=""
# shellcheck disable=SC2034
row_ships="" row_deb_arch="" row_deb_missing="" row_loader="" row_no_runner="" row_runs_on_host=""
# shellcheck disable=SC2034
row_package_file="" row_version="" row_build_dir="" row_runner=()
