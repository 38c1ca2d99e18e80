#!/usr/bin/env bash
# Checks that a package holds exactly the given files, no more and no fewer.
# Directories are not listed.
#
# Usage: check_contents.sh PACKAGE FILE...
#        check_contents.sh PACKAGE --tracked=CHECKOUT PREFIX
#   PACKAGE  a .deb, .zip or .tar.gz
#   FILE     a path as the package names it, without a leading "./"
#   --tracked=CHECKOUT PREFIX
#            expect the files that git tracks in CHECKOUT, under PREFIX/

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 2 ]] || fail "usage: check_contents.sh PACKAGE FILE..."
package=$1
shift

case $package in
  *.deb) listing=$(dpkg-deb --fsys-tarfile "$package" | tar -t) ;;
  *.zip) listing=$(unzip -Z1 "$package") ;;
  *.tar.gz) listing=$(tar -tzf "$package") ;;
  *) fail "unknown kind of package: $package" ;;
esac
got=$(sed -e 's|^\./||' -e '/\/$/d' -e '/^$/d' <<<"$listing" | LC_ALL=C sort)

if [[ $1 == --tracked=* ]]; then
  [[ $# -eq 2 ]] || fail "--tracked takes one PREFIX"
  expected=$(git -C "${1#--tracked=}" -c core.quotePath=off ls-files | sed "s|^|$2/|" | LC_ALL=C sort)
else
  expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
fi

if [[ $got != "$expected" ]]; then
  printf 'FAIL: %s holds other files than expected\n' "$package" >&2
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | sed -n 's/^>/  unexpected:/p; s/^</  missing:   /p' >&2
  exit 1
fi
printf 'passed: %s holds exactly the %d files expected\n' "$package" "$(wc -l <<<"$expected")"
