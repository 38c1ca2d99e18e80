#!/usr/bin/env bash
# Lists each test that skipped in the last run of a build's tests, with the
# reason it gave, from the JUnit report that the test presets have CTest
# write (CMakePresets.json): CTest itself shows a skip only as "Skipped".
# The build's target skip_reasons runs it, after the tests of each workflow.
#
# Usage: bash tests/skip_reasons.sh REPORT
#   REPORT  the JUnit report of the run
# Exits 1 where a test skipped without a "skipped: REASON" line, or where
# the report counts other skips than it holds.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

[[ $# -eq 1 ]] || fail "usage: bash tests/skip_reasons.sh REPORT"
if [[ ! -f $1 ]]; then
  printf 'No run of a test preset has written %s yet.\n' "$1"
  exit 0
fi

# One line a skipped test, NAME<tab>REASON, REASON empty where it gave none;
# then the run's time and the count of skips that the report gives, which
# the lines must match. CTest writes each test's output as the text of its
# system-out, escaped as XML text.
listed=$(awk '
  function attribute(name) { return match($0, " " name "=\"[^\"]*\"") ? substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4) : "" }
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "'\''", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  /^[[:space:]]*timestamp="/ { value = $0; sub(/^[[:space:]]*timestamp="/, "", value); sub(/".*/, "", value); run = value }
  /^[[:space:]]*skipped="/ { value = $0; sub(/^[[:space:]]*skipped="/, "", value); sub(/".*/, "", value); count = value }
  /<testcase / { name = attribute("name"); skipped = 0; reason = "" }
  /<skipped message="SKIP_/ { skipped = 1 }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  out {
    last = sub(/<\/system-out>.*/, "")
    if (sub(/^skipped: /, "")) reason = text($0)
    if (last) out = 0
  }
  /<\/testcase>/ && skipped { printf "%s\t%s\n", text(name), reason }
  END { printf "run\t%s\ncount\t%s\n", run, count }
' "$1")

unexplained=0 lines=()
while IFS=$'\t' read -r name reason; do
  if [[ $name == run ]]; then
    run=$reason
  elif [[ $name == count ]]; then
    count=$reason
  elif [[ -z $reason ]]; then
    lines+=("$name: skipped without saying why")
    unexplained=$((unexplained + 1))
  else
    lines+=("$name: $reason")
  fi
done <<<"$listed"
if [[ ${#lines[@]} -eq 0 ]]; then
  printf 'No test skipped in the run of %s.\n' "$run"
else
  printf 'Skipped in the run of %s, and why:\n' "$run"
  printf '  %s\n' "${lines[@]}"
fi
[[ $count == "${#lines[@]}" ]] || fail "the report counts ${count:-no} skips, and ${#lines[@]} were read from it"
[[ $unexplained -eq 0 ]] || fail "$unexplained skipped tests said nothing of why"
