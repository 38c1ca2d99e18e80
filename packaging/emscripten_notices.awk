# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# The part of a Debian copyright file in the machine-readable format that
# concerns the PARTS of a package: its header, each Files paragraph with a
# pattern that is a part or lies in a part's folder, and each stand-alone
# License paragraph that those name. The result is a copyright file of the
# same format. "*" stands for the files that no other paragraph names, as the
# format has it.
#
# Usage: awk -v parts='PATTERN...' -f emscripten_notices.awk COPYRIGHT
#   PATTERN  a path or a folder's pattern (FOLDER/*) of the source package
BEGIN {
  RS = ""
  FS = "\n"
  count = split(parts, part, " ")
}

# field(NAME): the words of the field NAME of this paragraph, its
# continuation lines included.
function field(name, lines, i, inside, words) {
  words = ""
  for (i = 1; i <= NF; i++) {
    if ($i ~ /^[^ \t]/) inside = (index($i, name ":") == 1)
    if (inside) words = words " " (i == 1 || $i ~ /^[^ \t]/ ? substr($i, length(name) + 2) : $i)
  }
  return words
}

function wanted(pattern, i, folder) {
  for (i = 1; i <= count; i++) {
    if (pattern == part[i]) return 1
    folder = part[i]
    if (folder ~ /\/\*$/ && index(pattern, substr(folder, 1, length(folder) - 1)) == 1) return 1
  }
  return 0
}

{ paragraph[NR] = $0 }
NR == 1 { keep[NR] = 1; next }
/^Files:/ {
  n = split(field("Files"), patterns, /[ \t]+/)
  for (i = 1; i <= n; i++) if (patterns[i] != "" && wanted(patterns[i])) keep[NR] = 1
  if (keep[NR]) {
    n = split(field("License"), words, /[ \t]+/)
    for (i = 1; i <= n; i++) named[words[i]] = 1
    found++
  }
  next
}
/^License:/ {
  name = field("License")
  sub(/^[ \t]+/, "", name)
  sub(/[ \t].*/, "", name)
  licence_of[NR] = name
}
END {
  if (!found) {
    print "emscripten_notices.awk: no paragraph of the copyright file names the parts " parts > "/dev/stderr"
    exit 1
  }
  printed = 0
  for (i = 1; i <= NR; i++) {
    if (!(keep[i] || (i in licence_of && named[licence_of[i]]))) continue
    if (printed++) print ""
    print paragraph[i]
  }
}
