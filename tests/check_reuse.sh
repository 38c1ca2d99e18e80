#!/usr/bin/env bash
# Checks that every file of the tree says its copyright and licence as the
# REUSE rules ask: reuse lint passes, and .reuse/dep5 names by its
# path each file that it covers, one that git tracks, so that a new file
# takes a header of its own or a line there. dep5 is for the files that
# cannot take a comment (fixtures, images, data).
#
# Usage: bash tests/check_reuse.sh
# Skips outside a git checkout, where reuse cannot tell the sources from the
# builds, and where reuse is not installed.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

top=$(cd "$(dirname "$0")/.." && pwd)
[[ -e $top/.git ]] || skip "$top is no git checkout: reuse would read the builds as sources"
command -v reuse >/dev/null || skip "reuse was not found: tools.txt installs it"
cd "$top"

status=0
# reuse 5 warns on standard error that dep5 will go; only its verdict counts.
if ! said=$(reuse lint 2>&1); then
  printf '%s\n' "$said"
  status=1
fi
# Each path of a Files field, as the continuation lines of dep5 list them.
mapfile -t covered < <(awk '/^[^ \t]/ { files = /^Files:/ } files { sub(/^Files:/, ""); for (i = 1; i <= NF; i++) print $i }' .reuse/dep5)
for path in "${covered[@]}"; do
  if [[ $path == *[*?[]* ]]; then
    printf 'FAIL: .reuse/dep5 covers %s, a pattern: name each file by its path\n' "$path" >&2
    status=1
  elif ! git ls-files --error-unmatch -- "$path" >/dev/null 2>&1; then
    printf 'FAIL: .reuse/dep5 names %s, which git does not track\n' "$path" >&2
    status=1
  fi
done
[[ $status -ne 0 ]] || printf 'passed: reuse lint, and .reuse/dep5 names %d tracked files by path\n' "${#covered[@]}"
exit "$status"
