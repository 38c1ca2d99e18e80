#!/usr/bin/env bash
# Makes the whole release of this checkout's commit twice, from two separate
# clones at different paths, the second's with a space in it, signed with one throwaway key, and checks that
# every file of it is the same bytes, the signatures and the APT repository
# among them: once with SOURCE_DATE_EPOCH as the caller has it (unset, as a
# rule), and once with it set, with the Debian packages of the host and of
# one other machine alone beside the rest. The clones' releases are made
# without their tests, which would repeat those of the release that CI has
# made. diffoscope, where installed, shows what differs. Reports in TAP.
# What else a build's surroundings may change (the clock, the locale, the
# time zone, the umask and more), machine-checks/reprotest.sh varies.
#
# Usage: machine-checks/reproducible.sh [--against KEY] [TARGET...]
#   --against KEY  the release that packaging/release.sh --sign KEY TARGET...
#                  has made in this checkout, with the key in the GnuPG home
#                  that GNUPGHOME names, is the first of the first pair, so
#                  that it is not made again; the checkout must be a clean
#                  clone of the commit
#   TARGET         a target that ships, passed to packaging/release.sh; without
#                  one, every target that ships on this Debian release

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source "$(dirname "$0")/../shell/tables.sh"
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
key="" against="" given_epoch=${SOURCE_DATE_EPOCH-}
if [[ ${1-} == --against ]]; then
  [[ $# -ge 2 ]] || fail "--against needs the key that signed the release"
  key=$2 against=yes
  shift 2
fi
targets=("$@")
check_targets "${targets[@]}"
[[ $# -gt 0 ]] || mapfile -t targets < <(shipping_targets)
# The second pair's targets: every Debian package takes the time through the same
# code, so the host's and one other machine's stand for the rest.
host=$(host_target) other="" epoch_targets=()
for target in "${targets[@]}"; do
  if [[ " ${target_ships[$target]} " == *" deb "* && $target != "$host" ]]; then
    [[ -z $other ]] || continue
    other=$target
  fi
  epoch_targets+=("$target")
done
if [[ -n $against ]]; then
  [[ -d $checkout/build/release ]] || fail "--against: $checkout has no build/release"
  [[ -z $(git -C "$checkout" status --porcelain --untracked-files=no) ]] ||
    fail "--against: $checkout has changes that are not committed, which its release has and a clone would not"
  new_work
else
  new_work gpgconf --kill all
  export GNUPGHOME=$work/gnupg
  mkdir "$GNUPGHOME"
  key=$(bash "$checkout/packaging/release_key.sh" --throwaway)
fi

# build CLONE EPOCH TARGET...: clones the commit into CLONE and makes the
# release of the TARGETs there, at EPOCH where it is not empty.
build() {
  local clone=$1 epoch=$2
  shift 2
  git clone -q "$checkout" "$clone"
  (
    cd "$clone"
    if [[ -n $epoch ]]; then export SOURCE_DATE_EPOCH=$epoch; else unset SOURCE_DATE_EPOCH; fi
    bash packaging/release.sh --sign "$key" --untested "$@" >"$clone.log" 2>&1
  ) || {
    diag "$(tail -n 150 "$clone.log")"
    fail "the release failed in $clone"
  }
}

# compare WHAT A B: the cases WHAT: the two releases hold the same files,
# and each is the same bytes.
compare() {
  local a=$2/build/release b=$3/build/release differ=0 said
  if said=$(diff <(cd "$a" && find . -type f | LC_ALL=C sort) <(cd "$b" && find . -type f | LC_ALL=C sort)); then
    case_passed "$1: the two releases hold the same files"
  else
    diag "$said"
    case_failed "$1: the two releases hold the same files"
  fi
  while read -r file; do
    [[ -f $b/$file ]] || continue
    if ! cmp -s "$a/$file" "$b/$file"; then
      differ=$((differ + 1))
      diag "$file differs between the two builds"
      if command -v diffoscope >/dev/null; then diag "$(diffoscope "$a/$file" "$b/$file" 2>&1 || true)"; fi
    fi
  done < <(cd "$a" && find . -type f)
  diag "$(find "$a" -type f | wc -l) files, $differ of them different"
  if [[ $differ -eq 0 ]]; then
    case_passed "$1: each file of the release is the same bytes"
  else
    case_failed "$1: each file of the release is the same bytes"
  fi
}

# The first pair with SOURCE_DATE_EPOCH as the caller has it and every
# target; the second with it set, after the key's time, and some.
for round in 1 2; do
  these=("${targets[@]}") first=$work/$round/a epoch=$given_epoch
  if [[ $round == 2 ]]; then these=("${epoch_targets[@]}") epoch=$(($(greeter_epoch) + 1000000)); fi
  if [[ $round == 1 && -n $against ]]; then first=$checkout; else build "$first" "$epoch" "${these[@]}"; fi
  second="$work/$round/second/checkout at a longer path"
  build "$second" "$epoch" "${these[@]}"
  compare "SOURCE_DATE_EPOCH ${epoch:-unset}" "$first" "$second"
done
tap_end
