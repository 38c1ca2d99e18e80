#!/usr/bin/env bash
# Makes the whole release of this checkout's commit twice, from two separate
# clones at different paths, signed with one throwaway key, and checks that
# every file of it is the same bytes, the signatures and the APT repository
# among them: once with SOURCE_DATE_EPOCH as the caller has it (unset, as a
# rule), and once with it set, for the first PRESET alone beside the packages
# that every release has. diffoscope, where installed, shows what differs.
# What else a build's surroundings may change (the clock, the locale, the
# time zone, the umask and more), checks/reprotest.sh varies.
#
# Usage: checks/reproducible.sh [--against KEY] [PRESET...]
#   --against KEY  the release that packaging/release.sh --sign KEY PRESET...
#                  has made in this checkout, with the key in the GnuPG home
#                  that GNUPGHOME names, is the first of the first pair, so
#                  that it is not made again; the checkout must be a clean
#                  clone of the commit
#   PRESET         a Linux cross preset, passed to packaging/release.sh
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

key="" against="" given_epoch=${SOURCE_DATE_EPOCH-}
if [[ ${1-} == --against ]]; then
  [[ $# -ge 2 ]] || fail "--against needs the key that signed the release"
  key=$2 against=yes
  shift 2
fi
presets=("$@")
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
work=$(mktemp -d)
if [[ -n $against ]]; then
  [[ -d $checkout/build/release ]] || fail "--against: $checkout has no build/release"
  [[ -z $(git -C "$checkout" status --porcelain --untracked-files=no) ]] ||
    fail "--against: $checkout has changes that are not committed, which its release has and a clone would not"
  # A killed subshell may run this trap too: only the shell that set it cleans up.
  trap 'if [[ $BASHPID == "$$" ]]; then rm -rf "$work"; fi' EXIT
else
  # A killed subshell may run this trap too: only the shell that set it cleans up.
  trap 'if [[ $BASHPID == "$$" ]]; then gpgconf --kill all 2>/dev/null || true; rm -rf "$work"; fi' EXIT
  export GNUPGHOME=$work/gnupg
  mkdir "$GNUPGHOME"
  key=$(bash "$checkout/checks/throwaway_key.sh")
fi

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

# The first pair with SOURCE_DATE_EPOCH as the caller has it and every
# preset; the second with it set and the first preset alone, which stands for
# the others: every Linux package takes the time through the same code.
for round in 1 2; do
  these=("${presets[@]}") first=$work/$round/a
  if [[ $round == 1 ]]; then
    epoch=$given_epoch
  else
    epoch=1700000000
    if [[ ${#presets[@]} -gt 0 ]]; then these=("${presets[0]}"); fi
  fi
  if [[ $round == 1 && -n $against ]]; then first=$checkout; else build "$first" "$epoch" "${these[@]}"; fi
  build "$work/$round/second/checkout-at-a-longer-path" "$epoch" "${these[@]}"
  printf 'SOURCE_DATE_EPOCH %s: ' "${epoch:-unset}"
  compare "$first" "$work/$round/second/checkout-at-a-longer-path"
done
