#!/usr/bin/env bash
# Checks the notice of the parts of another project that a package holds, a
# copyright file in Debian's machine-readable format: each PATTERN is named
# by a Files paragraph, and each licence that those paragraphs name has its
# text, in the paragraph or in a License paragraph of its own.
#
# Usage: check_notices.sh PACKAGE FILE PATTERN...
#   PACKAGE  a .tar.gz
#   FILE     the notice, as the package names it
#   PATTERN  a Files pattern of the source package, such as system/lib/dlmalloc.c

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 3 ]] || fail "usage: check_notices.sh PACKAGE FILE PATTERN..."
package=$1 file=$2
shift 2
notice=$(tar -xzOf "$package" "$file") || fail "$package holds no $file"

said=$(awk -v parts="$*" '
  BEGIN { RS = ""; FS = "\n"; split(parts, wanted, " ") }
  # The paragraph field NAME: its first line, and whether lines follow it.
  function field(name, i) {
    value = ""; continued = 0
    for (i = 1; i <= NF; i++) {
      if (index($i, name ":") == 1) { value = substr($i, length(name) + 2); continued = (i < NF && $(i + 1) ~ /^[ \t]/) }
    }
  }
  /^Files:/ {
    inside = 1
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^[^ \t]/) inside = (index($i, "Files:") == 1)
      if (!inside) continue
      line = $i; sub(/^Files:/, "", line); n = split(line, patterns, /[ \t]+/)
      for (j = 1; j <= n; j++) named[patterns[j]] = 1
    }
    field("License")
    n = split(value, words, /[ \t]+/); exception = 0
    for (j = 1; j <= n; j++) {
      if (words[j] == "with") exception = 1
      else if (words[j] == "or" || words[j] == "and") exception = 0
      else if (words[j] != "" && !exception && !continued) needed[words[j]] = 1
    }
    next
  }
  /^License:/ { field("License"); sub(/^[ \t]+/, "", value); if (continued) texts[value] = 1 }
  END {
    for (i in wanted) if (!(wanted[i] in named)) print "no Files paragraph names " wanted[i]
    for (l in needed) if (!(l in texts)) print "the licence " l " has no text"
  }' <<<"$notice")
if [[ -n $said ]]; then
  printf 'FAIL: %s in %s: %s\n' "$file" "$package" "${said//$'\n'/; }" >&2
  exit 1
fi
printf 'passed: %s in %s names %s, and holds the text of each licence it names\n' "$file" "$package" "$*"
