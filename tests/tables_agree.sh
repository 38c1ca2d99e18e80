#!/usr/bin/env bash
# Holds the one reader of the tables, cmake/resolve_tables.cmake and what
# shell/tables.sh makes of it, to the answers that a fixture
# (tests/fixtures/tables) should give on each Debian release: entries that
# hold on some releases alone, "stable", columns found by their names in any
# order, with one that the real tables lack, a numbered table and a last
# column that takes the rest of the line. A table that breaks the rules
# stops the reader, and a changed table is read afresh, as are the tables on
# another architecture; where dpkg-architecture gives no answer, asking for
# the host's triplet stops with the reason.
#
# Usage: tables_agree.sh CMAKE

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"
[[ $# -eq 1 ]] || fail "usage: tables_agree.sh CMAKE"
cmake=$1
tests=$(cd "$(dirname "$0")" && pwd)
fixture=$tests/fixtures/tables
new_work

# resolve DIR RELEASE OUT: the tables of DIR as they hold on RELEASE.
resolve() {
  "$cmake" -DGREETER_TABLES_DIR="$1" -DGREETER_DEBIAN_RELEASE="$2" -DOUTPUT="$3" -DTABLES_KEY=fixture \
    -P "$tests/../cmake/resolve_tables.cmake"
}

failures=0
# Each case: the release, a shell word that the loaded tables expand, and
# what it should expand to.
while IFS='|' read -r release expression expected; do
  release=${release// /} expected=${expected# }
  [[ -f $work/$release.sh ]] || resolve "$fixture" "$release" "$work/$release.sh"
  # In C's locale: a bash started in one that is not installed (as reprotest
  # makes) says so on standard error, which this compares too.
  got=$(LC_ALL=C GREETER_TABLES=$work/$release.sh bash -c "source '$tests/../shell/tables.sh' && echo $expression" 2>&1) ||
    got="failed: $got"
  got=${got//$'\n'/ } expression=${expression% }
  expression=${expression%% }
  if [[ $got != "$expected" ]]; then
    printf 'on %s, %s is "%s", not "%s"\n' "$release" "$expression" "$got" "$expected" >&2
    failures=$((failures + 1))
  fi
done <<'EOF_CASES'
12  | ${target_order[*]}                    | a-linux b-linux
12  | ${target_columns[*]}                  | ships colour compilers libc arch libraries platform machines emulator runs builds packages file_suffix hardening
12  | ${target_builds[a-linux]}             | 12 13 sid
12  | ${target_ships[a-linux]}              | deb oci
13  | ${target_ships[a-linux]}              | oci
12  | ${target_ships[b-linux]}              |
12  | ${target_runs[a-linux]}               | host
sid | ${target_runs[a-linux]}               | host kernel
12  | ${target_packages[a-linux]}           | p1 p3
13  | ${target_packages[a-linux]}           | p1 p2 p3
sid | ${target_packages[a-linux]}           | p1 p2 p3
13  | ${target_packages[b-linux]}           | npm/n
12  | ${target_hardening[a-linux]}          | x y
sid | ${target_hardening[a-linux]}          | y
12  | ${target_colour[b-linux]}             | blue
12  | ${target_machines[a-linux]}           | a1 a2
12  | ${target_compilers[a-linux]}          | gcc clang
12  | ${target_package_compiler[b-linux]}   | clang
12  | ${target_file_suffix[a-linux]}        |
12  | ${target_file_suffix[b-linux]}        | b-suffix
12  | $(this_release)                       | 12
sid | $(targets_with builds sid)            | a-linux
13  | $(targets_with ships oci)             | a-linux
12  | $(targets_with ships deb)             | a-linux
13  | $(targets_with ships deb)             |
12  | $(shipping_targets)                   | a-linux
13  | $(shipping_targets)                   |
12  | ${release_codename[13]}               | trixie
12  | ${release_year[12]}                   | 2023
12  | $(releases_in stable+sid)             | 12 13 sid
12  | $(releases_in oldstable)              | FAIL: 'oldstable' is no release of releases.txt, nor stable
12  | $(tools_for 12 root)                  | every yes stable-only no
12  | $(tools_for 12 host)                  | every yes stable-only no on-host no
sid | $(tools_for sid root)                 | every yes sid-only no
12  | ${kernel_order[*]}                    | k1 k2
12  | ${kernel_cmdline[k1]}                 | a=1,2
12  | ${kernel_cpu[k1]}                     | -
12  | ${valgrind_options_on[t1/musl]}       | --a --s=m.supp
12  | ${valgrind_options_on[t1/glibc]}      | --a -b
12  | ${valgrind_options_on[t2/glibc]}      |
12  | ${valgrind_options_on[t2/musl]-none}  | none
12  | ${answer_order[*]}                    | 1 2
12  | ${answer_runtime[2]}                  | r1
12  | ${answer_setting[2]}                  | pids=1
12  | ${runtime_order[*]} ${runtime_command[r1]} | r1 r1 --a --b
12  | ${javascript_alone[j1]}               | -e,0
12  | ${stage_what[s1]}                     | a sentence, of words
12  | ${stage_what[s2]}                     | one
12  | ${call_errors[c1]}                    | E1,E2
12  | ${mutant_order[*]} ${mutant_find[m1.2]} ${mutant_replace[m1.2]} | m1 m1.2 c%20d\n b()%3B
EOF_CASES

# Each table that breaks a rule, as sed makes it of the fixture, and what
# the reader says.
while IFS='|' read -r file script said; do
  file=${file%% *} script=${script% } said=${said# }
  rm -rf "$work/broken" && cp -r "$fixture" "$work/broken"
  sed -i "$script" "$work/broken/$file"
  if got=$(resolve "$work/broken" 12 "$work/broken.sh" 2>&1 | tr -s '[:space:]' ' ' && exit "${PIPESTATUS[0]}"); then
    printf '%s, with sed "%s", was read\n' "$file" "$script" >&2
    failures=$((failures + 1))
  elif [[ $got != *"$said"* ]]; then
    printf '%s, with sed "%s", stopped the reader with: %s\n' "$file" "$script" "$got" >&2
    failures=$((failures + 1))
  fi
done <<'EOF_BROKEN'
targets.txt  | s/ blue / /                 | b-linux has 14 fields, and the head names 15 columns
targets.txt  | s/deb@12,/deb@14,/          | '14' is no release of releases.txt, nor stable
targets.txt  | s/^b-linux /a-linux /       | a-linux has two entries
targets.txt  | s/ file_suffix / file-suffix / | a column's name is one word
releases.txt | s/ stable$/ stability/      | releases.txt: its head names no column 'stable'
.ci/stages.txt | s/ one$/ one; two/        | holds a ';', which no field may
.ci/stages.txt | s/ what...$/ what/         | s1 has 6 fields, and the head names 3 columns
machine-checks/runtimes.txt | s/ pids=1$/ pids=1 x/ | entry 2 has 3 fields, and the head names 2 columns
EOF_BROKEN

# The loader reads a table afresh once it has changed, and then alone.
tree=$work/tree
mkdir -p "$tree"
cp -r "$fixture/." "$tests/../shell" "$tests/../cmake" "$tree/"
targets() { (cd "$tree" && bash -c 'source shell/tables.sh && echo "${target_order[*]}"'); }
[[ $(targets) == "a-linux b-linux" ]] || fail "the copy's tables read as '$(targets)'"
sed -i 's/^b-linux /c-linux /' "$tree/targets.txt"
[[ $(targets) == "a-linux c-linux" ]] || {
  printf 'a changed targets.txt was not read afresh: %s\n' "$(targets)" >&2
  failures=$((failures + 1))
}
[[ -f $tree/build/tables.sh ]] || fail "the loader kept no build/tables.sh"
# A root of another architecture that shares the checkout (an i386 chroot)
# reads its own identity, not the one kept before.
mkdir "$work/other"
printf '#!/bin/sh\necho other\n' >"$work/other/dpkg"
chmod +x "$work/other/dpkg"
arch() { (cd "$tree" && PATH=$work/other:$PATH bash -c 'source shell/tables.sh && host_arch'); }
[[ $(arch) == other ]] || {
  printf 'on another architecture, the kept tables said %s\n' "$(arch)" >&2
  failures=$((failures + 1))
}

# Where dpkg-architecture gives no answer, the host's triplet is asked for in
# vain, and the script that asks stops saying why, rather than guess it.
mkdir "$work/stub"
printf '#!/bin/sh\nexit 127\n' >"$work/stub/dpkg-architecture"
chmod +x "$work/stub/dpkg-architecture"
PATH=$work/stub:$PATH resolve "$fixture" 12 "$work/unknown.sh"
got=$(LC_ALL=C GREETER_TABLES=$work/unknown.sh bash -c "source '$tests/../shell/tables.sh' && host_machine &&
  host=\$(host_target) && echo \"\$host\"" 2>&1) && status=0 || status=$?
if [[ $status -ne 1 || $got != "$(uname -m)"$'\n'"FAIL: this machine's Debian architecture and GNU triplet are unknown: "* ]]; then
  printf 'without dpkg-architecture, host_target exited %d and said: %s\n' "$status" "$got" >&2
  failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] || fail "$failures of the reader's cases failed: see above"
printf 'passed: the reader gives the fixture'\''s answers on each release, and refuses what breaks its rules\n'
