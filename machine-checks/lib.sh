# shellcheck shell=bash
# Sourced by the scripts of machine-checks/ and packaging/: what they share
# beside the tables, which it sources too.
# shellcheck source=SCRIPTDIR/tables.sh
source "$(dirname "${BASH_SOURCE[0]}")/tables.sh"

# The project's version and release date, as CMakeLists.txt gives them.
greeter_version() { sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"; }
greeter_release_date() {
  sed -n 's/^set(GREETER_RELEASE_DATE \(.*\))$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
# The release's time, as the packages take it: SOURCE_DATE_EPOCH, or the
# release date at midnight UTC.
greeter_epoch() { printf '%s\n' "${SOURCE_DATE_EPOCH:-$(date -u -d "$(greeter_release_date)" +%s)}"; }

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
