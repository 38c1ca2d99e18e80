#!/usr/bin/env bash
# Makes the whole release of this checkout's commit twice, from two separate
# clones at different paths, signed with one throwaway key, and checks that
# every file of it is the same bytes, the signatures and the APT repository
# among them: once without SOURCE_DATE_EPOCH, and once with it set, for the
# first PRESET alone beside the packages that every release has. diffoscope,
# where installed, shows what differs. What else a build's surroundings may
# change (the clock, the locale, the time zone, the umask and more),
# checks/reprotest.sh varies.
#
# Usage: checks/reproducible.sh [PRESET...]
#   PRESET  a Linux cross preset, passed to packaging/release.sh
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

presets=("$@")
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
work=$(mktemp -d)
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT
export GNUPGHOME=$work/gnupg
mkdir "$GNUPGHOME"
key=$(bash "$checkout/checks/throwaway_key.sh")

# build CLONE EPOCH [PRESET...]: clones the commit into CLONE and makes the
# release of PRESET there, at EPOCH where it is not empty.
build() {
  local clone=$1 epoch=$2
  shift 2
  git clone -q "$checkout" "$clone"
  (
    cd "$clone"
    if [[ -n $epoch ]]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
    bash packaging/release.sh --sign "$key" "$@" >"$clone.log" 2>&1
  ) || { tail -n 150 "$clone.log" >&2; fail "the release failed in $clone"; }
}

# compare A B: the two releases hold the same files, byte for byte.
compare() {
  local a=$1/build/release b=$2/build/release differ=0
  diff <(cd "$a" && find . -type f | LC_ALL=C sort) <(cd "$b" && find . -type f | LC_ALL=C sort) >&2 ||
    fail "the two releases hold different files"
  while read -r file; do
    if ! cmp -s "$a/$file" "$b/$file"; then
      differ=1
      printf 'FAIL: %s differs between the two builds\n' "$file" >&2
      if command -v diffoscope >/dev/null; then diffoscope "$a/$file" "$b/$file" >&2 || true; fi
    fi
  done < <(cd "$a" && find . -type f)
  [[ $differ -eq 0 ]] || exit 1
  printf 'passed: the %d files of the release are the same bytes\n' "$(find "$a" -type f | wc -l)"
}

# With SOURCE_DATE_EPOCH set, the first PRESET stands for the others: every
# Linux package takes the time through the same packaging code.
for epoch in "" 1700000000; do
  label=${epoch:-unset}
  these=("${presets[@]}")
  if [[ -n $epoch && ${#presets[@]} -gt 0 ]]; then these=("${presets[0]}"); fi
  build "$work/$label/a" "$epoch" "${these[@]}"
  build "$work/$label/second/checkout-at-a-longer-path" "$epoch" "${these[@]}"
  printf 'SOURCE_DATE_EPOCH %s: ' "$label"
  compare "$work/$label/a" "$work/$label/second/checkout-at-a-longer-path"
done
