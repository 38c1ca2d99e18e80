#!/usr/bin/env bash
# Builds the packages of this checkout's commit twice, from two clones at
# different paths, at different times, in different time zones and under
# different umasks, and checks that they are the same bytes: once with
# SOURCE_DATE_EPOCH set and once without it. diffoscope, where installed,
# shows what differs.
#
# Usage: tests/reproducible.sh [WORKFLOW...]
#   WORKFLOW  a workflow preset that makes packages (default: package windows-package)
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

workflows=("$@")
[[ ${#workflows[@]} -gt 0 ]] || workflows=(package windows-package)
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build CLONE TZ UMASK [EPOCH]: clones the commit into CLONE and runs the
# workflows there.
build() {
  local clone=$1 tz=$2 mask=$3 epoch=${4-}
  (umask "$mask" && git clone -q "$checkout" "$clone")
  for workflow in "${workflows[@]}"; do
    (
      cd "$clone"
      umask "$mask"
      export TZ=$tz
      if [[ -n $epoch ]]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
      cmake --workflow --preset "$workflow" >"$clone.$workflow.log" 2>&1
    ) || { tail -n 150 "$clone.$workflow.log" >&2; fail "workflow $workflow failed in $clone"; }
  done
}

# compare A B: every package that A made is in B, byte for byte.
compare() {
  local a=$1 b=$2 count=0 differ=0
  while IFS= read -r -d '' package; do
    local relative=${package#"$a"/}
    count=$((count + 1))
    if ! cmp -s "$package" "$b/$relative"; then
      differ=1
      printf 'FAIL: %s differs between the two builds\n' "$relative" >&2
      if command -v diffoscope >/dev/null; then diffoscope "$package" "$b/$relative" >&2 || true; fi
    fi
  done < <(find "$a/build" -path '*/_CPack_Packages' -prune -o -path '*/packages/*' \
             \( -name '*.deb' -o -name '*.zip' -o -name '*.tar.gz' \) -print0 | sort -z)
  [[ $count -gt 0 ]] || fail "the workflows made no package"
  [[ $differ -eq 0 ]] || exit 1
  printf 'passed: %d packages are the same bytes\n' "$count"
}

for epoch in "" 1700000000; do
  label=${epoch:-unset}
  build "$work/$label/a" UTC0 022 "$epoch"
  build "$work/$label/second/checkout-at-a-longer-path" NPT-5:45 002 "$epoch"
  printf 'SOURCE_DATE_EPOCH %s: ' "$label"
  compare "$work/$label/a" "$work/$label/second/checkout-at-a-longer-path"
done
