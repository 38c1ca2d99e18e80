#!/usr/bin/env bash
# Checks the files of each image that layout.sh has unpacked in UNPACKED:
# exactly greeter, its loader, the libraries that they name (Debian's own
# files, as this machine has them) and the licences: greeter's LICENSE and
# the copyright file of each Debian package that a file came from, the
# loader's first (libc6 for glibc, musl for musl), and its record in
# /var/lib/dpkg/status.d/, with its source package and version.
#
# Usage: bash machine-checks/image/files.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/files.sh UNPACKED"
image_check_start "$1"

# check_files I: the files of image I, each fault a case of its own, and
# then the whole list as one case.
check_files() {
  local root=${image_root[$1]} what="${image_libc[$1]} ${image_platform[$1]}" expected file packages=() package
  local loader_package=libc6 actual wanted problem
  local -A architecture_of=()
  [[ ${image_libc[$1]} != musl ]] || loader_package=musl
  if ! image_files "$1"; then
    case_failed "$what: a /greeter that names a loader"
    return 0
  fi
  for problem in "${unfound[@]}"; do
    case_failed "$what: ${problem%%:*} is in the image once"
    diag "found at:${problem#*:}"
  done
  expected=("${programs[@]}" "${libraries[@]}" /usr/share/doc/greeter/LICENSE)
  cmp -s "$root/usr/share/doc/greeter/LICENSE" "$source_dir/LICENSE" || case_failed "$what: greeter's LICENSE is the project's"
  for file in "${programs[@]:1}" "${libraries[@]}"; do
    package_of "$file"
    if [[ -z $owner ]]; then
      case_failed "$what: $file is of a Debian package here"
      continue
    fi
    cmp -s "$root$file" "$file" || case_failed "$what: $file is $owner's"
    [[ " ${packages[*]} " == *" ${owner%%:*} "* ]] || packages+=("${owner%%:*}")
    architecture_of[${owner%%:*}]=${owner#*:}
  done
  if [[ ${packages[0]-} != "$loader_package" ]]; then
    case_failed "$what: the loader is of $loader_package"
    diag "it is of ${packages[0]-no package}"
  fi
  for package in "${packages[@]}"; do
    expected+=("/usr/share/doc/$package/copyright")
    cmp -s "$root/usr/share/doc/$package/copyright" "/usr/share/doc/$package/copyright" ||
      case_failed "$what: /usr/share/doc/$package/copyright is the package's"
    expected+=("/var/lib/dpkg/status.d/$package")
    cmp -s "$root/var/lib/dpkg/status.d/$package" <(package_record "$package:${architecture_of[$package]}") ||
      case_failed "$what: /var/lib/dpkg/status.d/$package names the package's source and version"
  done
  actual=$(cd "$root" && find . ! -type d | sed 's/^\.//' | sort)
  wanted=$(printf '%s\n' "${expected[@]}" | sort)
  if [[ $actual == "$wanted" ]]; then
    case_passed "$what: the image holds $(paste -sd' ' <<<"$actual"), ${image_layer_size[$1]} bytes gzipped"
  else
    case_failed "$what: the image holds $(paste -sd' ' <<<"$actual"), ${image_layer_size[$1]} bytes gzipped"
    diag "wanted $(paste -sd' ' <<<"$wanted")"
  fi
}

for i in "${!image_tag[@]}"; do check_files "$i"; done
tap_end
