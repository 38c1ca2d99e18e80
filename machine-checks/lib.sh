# shellcheck shell=bash
# Sourced by the scripts of .ci/, machine-checks/, packaging/ and, through
# tests/lib.sh, tests/: what they share beside the tables, which it sources
# too.
# shellcheck source=SCRIPTDIR/../machine-checks/tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"

# usage: prints the script's usage, the comment under its first line. A
# script that has changed folder finds itself from the one it left.
usage() {
  local script=$0
  [[ $script == /* || -r $script ]] || script=$OLDPWD/$0
  awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$script"
}
# Each script answers --help with its usage, and nothing else.
if [[ ${1-} == --help && ${BASH_SOURCE[-1]} == "$0" ]]; then
  usage
  exit 0
fi

# fail MESSAGE: stops the script, with MESSAGE on standard error.
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  exit 1
}

# new_work [COMMAND...]: sets work to a new temporary folder, removed when the
# script exits, after COMMAND where given. A killed subshell may run the trap
# too: only the shell that set it cleans up, and never across a mount.
# shellcheck disable=SC2120 # COMMAND is optional
new_work() {
  work=$(mktemp -d)
  work_exit=("$@")
  trap 'if [[ $BASHPID == "$$" ]]; then
    if [[ ${#work_exit[@]} -gt 0 ]]; then "${work_exit[@]}" || true; fi
    rm -rf --one-file-system "$work"
  fi' EXIT
}

# The project's version and release date, as CMakeLists.txt gives them.
greeter_version() { sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"; }
greeter_release_date() {
  sed -n 's/^set(GREETER_RELEASE_DATE \(.*\))$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
# The release's time, as the packages take it: SOURCE_DATE_EPOCH, or the
# release date at midnight UTC.
greeter_epoch() { printf '%s\n' "${SOURCE_DATE_EPOCH:-$(date -u -d "$(greeter_release_date)" +%s)}"; }

# shipping_targets: the targets that ship a package on this release, one a
# line, the Debian packages' first (read_targets must have run).
shipping_targets() {
  local kind
  [[ ${#target_order[@]} -gt 0 ]] || fail "shipping_targets: read_targets has not run"
  for kind in deb tar zip; do targets_with ships "$kind"; done | awk '!seen[$0]++'
}

# release_targets: the shipping targets whose packages this machine can
# make: a Debian package of another architecture takes its Depends from the
# libraries of its row, of that architecture, which must be installed at the
# host's versions (machine-checks/provision.sh installs them where the
# archive has them).
release_targets() {
  local target arch host_arch package
  host_arch=$(dpkg --print-architecture)
  for target in $(shipping_targets); do
    arch=${target_arch[$target]}
    if [[ " ${target_ships[$target]} " == *" deb "* && $arch != "$host_arch" ]]; then
      for package in ${target_libraries[$target]}; do
        installed "$package:$arch" || continue 2
      done
    fi
    printf '%s\n' "$target"
  done
}

# elf_interpreter FILE: the loader that the ELF program FILE names, if any.
elf_interpreter() {
  readelf -l "$1" 2>/dev/null | sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' || true
}
# elf_needed FILE: the libraries that the ELF file FILE names, one a line.
elf_needed() { readelf -d "$1" | sed -n 's/^.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p'; }

# package_of PATH: sets owner to the installed Debian package that has the
# file at PATH, as PACKAGE:ARCH, and owned_as to the name that it has it
# under, or both to empty. On a merged /usr a package may have it under the
# other name: a program names /lib64/ld-linux-x86-64.so.2, which newer
# packages ship as /usr/lib64/ld-linux-x86-64.so.2. It sets variables
# rather than printing, so that a caller's failure stops its script rather
# than a subshell.
package_of() {
  local name
  owner="" owned_as=""
  for name in "$1" "/usr$1" "${1#/usr}"; do
    # dpkg -S fails on a name that no package has, which is no error here.
    owner=$(dpkg -S "$name" 2>/dev/null | sed -n "s|^\([^ ,]*\): $name\$|\1|p" || true)
    if [[ -n $owner ]]; then
      # shellcheck disable=SC2034 # the caller's
      owned_as=$name
      return 0
    fi
  done
}
