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
set -euo pipefail

# shellcheck source=SCRIPTDIR/wine_start.sh
source "$(dirname "$0")/wine_start.sh"

[[ $# -ge 2 ]] || { echo "usage: wine_prefix.sh WINESERVER WINE..." >&2; exit 1; }
wineserver=$1
shift
work=$(mktemp -d)
# A killed subshell may run this trap too: only the shell that set it cleans up.
trap 'if [[ $BASHPID == "$$" ]]; then rm -rf "$work"; fi' EXIT

# run COMMAND...: runs COMMAND under Wine, once more where Wine failed to
# start it.
run() {
  local status
  for attempt in 1 2; do
    status=0
    "$@" >"$work/out" 2>"$work/err" || status=$?
    cat "$work/out"
    cat "$work/err" >&2
    if [[ $attempt == 1 ]] && wine_failed_to_start windows "$status" "$work/out" "$work/err"; then
      printf 'note: Wine failed to start %s; starting it once more\n' "$*"
      continue
    fi
    return "$status"
  done
}

run "$@" wineboot --init
run "$@" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
[[ -z $wineserver ]] || "$wineserver" -w
