#!/usr/bin/env bash
# Checks the relative links of the docs: each one's file or folder exists,
# and each #anchor is a heading of its page, as GitHub names a heading
# (lower case, punctuation dropped, spaces as hyphens, -1, -2... for a
# repeat). Links with a scheme (https:, mailto:) are not followed, and
# nothing in code (indented or fenced blocks, `spans`) is a link. Each
# "**Worked around in:**" item names files, by its links or by `spans` that
# are paths from the top of the tree, and each of its other `spans` is a name
# that one of those files holds.
#
# Usage: bash tests/check_links.sh [FILE...]
#   FILE  a Markdown file; by default README.md and docs/*.md of the tree
# Prints each broken link as FILE:LINE: TARGET, and each stale name of an
# item as FILE:LINE: NAME, and exits 1 if there is one.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

top=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -eq 0 ]]; then set -- "$top/README.md" "$top"/docs/*.md; fi

# The lines that are prose, not code, as LINE<TAB>TEXT<TAB>RAW: TEXT without
# its code spans, RAW with them.
prose() {
  awk '/^ *```/ { fenced = !fenced; next }
    fenced { next }
    /^(    |\t)/ && (blank || code) { code = 1; next }
    { code = 0; blank = ($0 ~ /^[ \t]*$/); raw = $0; gsub(/`[^`]*`/, ""); print NR "\t" $0 "\t" raw }' "$1"
}

# anchors FILE: the anchor of each heading of FILE, one a line.
anchors() {
  prose "$1" | awk -F '\t' '$3 ~ /^#+ / {
      text = $3
      sub(/^#+ +/, "", text)
      sub(/ +#* *$/, "", text)
      gsub(/\]\([^)]*\)/, "]", text)
      text = tolower(text)
      gsub(/[^a-z0-9 _-]/, "", text)
      gsub(/ /, "-", text)
      slug = text
      if (text in seen) slug = text "-" seen[text]
      seen[text]++
      print slug
    }'
}

# links FILE: LINE<TAB>TARGET for each link and image of FILE.
links() {
  prose "$1" | awk -F '\t' '{
      rest = $2
      while (match(rest, /\]\([^) ]+/)) {
        print $1 "\t" substr(rest, RSTART + 2, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
      if (match($2, /^ *\[[^]]+\]: +[^ ]+/)) {
        target = substr($2, RSTART, RLENGTH)
        sub(/^.*\]: +/, "", target)
        print $1 "\t" target
      }
    }'
}

# worked_around FILE: LINE<TAB>ITEM for each "Worked around in" item of FILE,
# its lines joined.
worked_around() {
  prose "$1" | awk -F '\t' 'function flush() { if (item != "") print line "\t" item; item = "" }
    $3 ~ /^- \*\*Worked around in:\*\*/ { flush(); line = $1; item = $3; next }
    item != "" && $3 ~ /^  +[^ -]/ { sub(/^ +/, " ", $3); item = item $3; next }
    { flush() }
    END { flush() }'
}

# check_item FILE LINE ITEM: the files that ITEM names exist, and hold its
# other names.
check_item() {
  local file=$1 line=$2 rest=$3 target span files=() names=() name found
  local link='\[[^]]*\]\(([^) ]+)\)' code="\`([^\`]+)\`" path='^[A-Za-z0-9_.][A-Za-z0-9_.-]*/[A-Za-z0-9_./-]*[A-Za-z0-9_]$'
  # A link names its file, and its text no name.
  while [[ $rest =~ $link ]]; do
    target=${BASH_REMATCH[1]%%#*}
    rest=${rest/"${BASH_REMATCH[0]}"/}
    [[ $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: || ! -f $(dirname "$file")/$target ]] ||
      files+=("$(dirname "$file")/$target")
  done
  while [[ $rest =~ $code ]]; do
    span=${BASH_REMATCH[1]}
    rest=${rest/"${BASH_REMATCH[0]}"/}
    if [[ $span =~ $path ]]; then
      if [[ -f $top/$span ]]; then
        files+=("$top/$span")
      else
        printf '%s:%s: %s: no such file\n' "$file" "$line" "$span"
        broken=1
      fi
    else
      names+=("$span")
    fi
  done
  if [[ ${#files[@]} -eq 0 ]]; then
    printf '%s:%s: Worked around in: names no file of the tree\n' "$file" "$line"
    broken=1
    return 0
  fi
  for name in "${names[@]}"; do
    found=no
    for target in "${files[@]}"; do
      if grep -qF -- "$name" "$target"; then found=yes && break; fi
    done
    if [[ $found == no ]]; then
      printf '%s:%s: %s: in none of the files it names\n' "$file" "$line" "$name"
      broken=1
    fi
  done
}

declare -A heads=()
broken=0
for file in "$@"; do
  [[ -f $file ]] || fail "$file is not a file"
  while IFS=$'\t' read -r line target; do
    [[ ! $target =~ ^[A-Za-z][A-Za-z0-9+.-]*: ]] || continue
    path=${target%%#*} anchor=""
    [[ $target != *'#'* ]] || anchor=${target#*#}
    if [[ -z $path ]]; then
      path=$file
    else
      path=$(dirname "$file")/$path
    fi
    if [[ ! -e $path ]]; then
      printf '%s:%s: %s: no such file\n' "$file" "$line" "$target"
      broken=1
      continue
    fi
    [[ -n $anchor ]] || continue
    key=$(realpath "$path")
    [[ -v heads[$key] ]] || heads[$key]=$(anchors "$path")
    if ! grep -qxF -- "$anchor" <<<"${heads[$key]}"; then
      printf '%s:%s: %s: no such heading\n' "$file" "$line" "$target"
      broken=1
    fi
  done < <(links "$file")
  while IFS=$'\t' read -r line item; do check_item "$file" "$line" "$item"; done < <(worked_around "$file")
done
exit "$broken"
