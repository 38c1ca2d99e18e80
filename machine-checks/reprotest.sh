#!/usr/bin/env bash
# Checks with Debian's reprotest that the packages, tests included, come out
# the same bytes however the build's surroundings vary. From a clean clone of
# this checkout's commit it makes the release of the host's own target and
# of 64-bit Windows with packaging/release.sh, twice: once plainly, and once
# with all that reprotest can vary without a second user: the clock (months
# ahead, through faketime), the locale, the order of directory listings
# (through disorderfs), the kernel's version, ASLR, the number of CPUs, HOME,
# PATH, extra environment variables, the build path, the time zone and the
# umask. On a difference it shows diffoscope's report. Reports in TAP, with
# reprotest's output as diagnostics.
#
# Usage: machine-checks/reprotest.sh
# Needs reprotest, disorderfs (with /dev/fuse) and faketime.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
tap_start

for tool in reprotest disorderfs faketime; do
  command -v "$tool" >/dev/null || fail "$tool was not found"
done
checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
new_work

# reprotest copies the whole tree, so give it one without build trees.
git clone -q "$checkout" "$work/greeter"
cd "$work/greeter"

# Varying the user and the host name needs sudo and a second user.
variations=+all,-domain_host,-user_group
what="reprotest with $variations varied"
if reprotest --verbosity=1 --vary="$variations" --store-dir="$work/store" \
  'bash packaging/release.sh x86_64-linux-gnu x86_64-w64-mingw32' 'build/release/*' 2>&1 | sed -u 's/^/# /'; then
  case_passed "$what"
else
  diag "the packages differ, or a build failed, when built again with $variations varied"
  diag "$(find "$work/store" -name '*diffoscope*' -type f -exec cat {} + 2>&1 || true)"
  case_failed "$what"
fi
tap_end
