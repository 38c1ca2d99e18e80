# shellcheck shell=bash
# Sourced by the scripts that read targets.txt, tools.txt, releases.txt or
# machine-checks/kernels.txt: one entry a line, its first word the key and the
# rest its fields; # starts a comment. It sources shell/lib.sh too.
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# read_table FILE ROWS ORDER: fills the associative array ROWS with each
# entry's fields by its key, and the array ORDER with the keys as the file
# has them.
read_table() {
  local -n rows_of=$2 order_of=$3
  local key rest
  while read -r key rest; do
    # shellcheck disable=SC2034 # the caller's array
    rows_of["$key"]=$rest
    order_of+=("$key")
  done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$1")
}

# The Debian release that this machine is, as targets.txt names it: 12, 13
# or sid.
this_release() {
  # shellcheck source=/dev/null
  (. /etc/os-release && if [[ -n ${VERSION_ID-} ]]; then printf '%s\n' "${VERSION_ID%%.*}"; else echo sid; fi)
}

# Debian's releases as releases.txt has them: release_codename and
# release_stable (yes or no) by release, and release_order in its order.
declare -A release_codename=() release_stable=()
release_order=()
read_releases() {
  local -A rows=()
  local release codename stable
  read_table "$(dirname "${BASH_SOURCE[0]}")/../releases.txt" rows release_order
  for release in "${release_order[@]}"; do
    read -r codename stable <<<"${rows[$release]}"
    release_codename[$release]=$codename release_stable[$release]=$stable
  done
}
read_releases

# releases_in LIST: the releases that LIST, joined by commas or by +, names,
# one a line; the word stable names each stable release.
releases_in() {
  local word release
  for word in ${1//[,+]/ }; do
    if [[ $word == stable ]]; then
      for release in "${release_order[@]}"; do
        [[ ${release_stable[$release]} != yes ]] || printf '%s\n' "$release"
      done
    elif [[ -v release_codename[$word] ]]; then
      printf '%s\n' "$word"
    else
      printf "FAIL: '%s' is no release of releases.txt, nor stable\n" "$word" >&2
      return 1
    fi
  done
}

# names_release LIST RELEASE: whether LIST (as releases_in reads it) names
# RELEASE.
names_release() {
  local all
  all=$(releases_in "$1") || exit 1
  [[ $'\n'$all$'\n' == *$'\n'"$2"$'\n'* ]]
}

# holding LIST RELEASE: the entries of the comma-joined LIST that hold on
# RELEASE, one a line, without their @ releases.
holding() {
  local entry
  [[ $1 != - ]] || return 0
  for entry in ${1//,/ }; do
    if [[ $entry != *@* ]]; then
      printf '%s\n' "$entry"
    elif names_release "${entry#*@}" "$2"; then
      printf '%s\n' "${entry%@*}"
    fi
  done
}

# The columns of targets.txt, in order, and each as read_targets fills it.
target_columns=(compilers libc arch libraries platform machines emulator runs builds ships packages archive hardening)
target_order=()
# shellcheck disable=SC2034 # the callers' tables
declare -A target_compilers=() target_libc=() target_arch=() target_libraries=() target_platform=() target_machines=() target_emulator=()
# shellcheck disable=SC2034
declare -A target_runs=() target_builds=()
# shellcheck disable=SC2034
declare -A target_ships=() target_packages=() target_archive=() target_hardening=()

# read_targets: fills target_order with the targets as targets.txt has them,
# and target_COLUMN (target_arch, target_ships and so on) with each
# target's field, as it holds on this release: an entry that holds on other
# releases alone is left out, and a list is joined by spaces. The builds
# column is the releases that it names, stable among them.
read_targets() {
  local -A rows=()
  local target fields release i
  release=$(this_release)
  read_table "$(dirname "${BASH_SOURCE[0]}")/../targets.txt" rows target_order
  for target in "${target_order[@]}"; do
    read -r -a fields <<<"${rows[$target]}"
    [[ ${#fields[@]} -eq ${#target_columns[@]} ]] ||
      {
        printf 'FAIL: targets.txt: %s has %d fields, not %d\n' "$target" "${#fields[@]}" "${#target_columns[@]}" >&2
        exit 1
      }
    for i in "${!target_columns[@]}"; do
      local -n field=target_${target_columns[$i]}
      # shellcheck disable=SC2034 # read through the name
      if [[ ${target_columns[$i]} == builds ]]; then
        field["$target"]=$(releases_in "${fields[$i]}" | paste -sd ' ')
      else
        field["$target"]=$(holding "${fields[$i]}" "$release" | paste -sd ' ')
      fi
      unset -n field
    done
  done
}

# targets_with COLUMN ENTRY: the targets that this release builds whose
# COLUMN holds ENTRY here, one a line, as targets.txt orders them.
targets_with() {
  local target
  local -n column_of=target_$1
  for target in "${target_order[@]}"; do
    [[ " ${target_builds[$target]} " == *" $(this_release) "* ]] || continue
    [[ " ${column_of[$target]} " == *" $2 "* ]] && printf '%s\n' "$target"
  done
  return 0
}

# check_targets TARGET...: stops unless each is a target of targets.txt.
check_targets() {
  local target
  for target in "$@"; do
    [[ -v target_libc[$target] ]] || {
      printf "FAIL: '%s' is not a target of targets.txt\n" "$target" >&2
      exit 1
    }
  done
}

# installed PACKAGE: whether dpkg has PACKAGE installed.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# uninstalled TARGET: the first Debian package of TARGET's row that is not
# installed, where one is not. An npm/NAME entry is no Debian package: the
# tests that need it skip where it is missing.
uninstalled() {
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
  local -A rows=()
  local tool_order=() package releases recommends
  read_table "$(dirname "${BASH_SOURCE[0]}")/../tools.txt" rows tool_order
  for package in "${tool_order[@]}"; do
    read -r releases recommends <<<"${rows[$package]}"
    case $releases in
      -) ;;
      host) [[ $2 == host ]] || continue ;;
      *) names_release "$releases" "$1" || continue ;;
    esac
    printf '%s %s\n' "$package" "$recommends"
  done
}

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
