#!/usr/bin/env bash
# Makes the Wine prefix that the tests share, as WINEPREFIX names it, so that
# Wine's first-start messages never reach a test. The prefix gets Wine's null
# display driver: without a display, Wine 10 tries its Wayland driver in
# whichever process first needs one, and libwayland's complaint that no
# XDG_RUNTIME_DIR is set lands on that process's standard error, in a test
# that never asked for a window. A start that Wine failed is tried once more.
# Then it waits for Wine's server, which writes the prefix when it ends, so
# that no test meets a prefix still being written.
#
# Usage: wine_prefix.sh WINESERVER WINE...
#   WINESERVER  Wine's server, or an empty word where none was found

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -ge 2 ]] || fail "usage: wine_prefix.sh WINESERVER WINE..."
wineserver=$1
shift
new_work

# once COMMAND...: runs COMMAND, and shows what it said.
once() {
  local status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out"
  cat "$work/err" >&2
  return "$status"
}
# run COMMAND...: runs COMMAND under Wine, once more where Wine failed to
# start it.
run() { wine_retry windows "$work/out" "$work/err" once "$@"; }

run "$@" wineboot --init
run "$@" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
[[ -z $wineserver ]] || "$wineserver" -w
