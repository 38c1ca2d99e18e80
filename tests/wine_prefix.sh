#!/usr/bin/env bash
# Makes the Wine prefix that the tests share, as WINEPREFIX names it, so that
# Wine's first-start messages never reach a test. A start that Wine failed is
# tried once more.
#
# Usage: wine_prefix.sh WINE
set -euo pipefail

# shellcheck source=SCRIPTDIR/wine_start.sh
source "$(dirname "$0")/wine_start.sh"

[[ $# -ge 1 ]] || { echo "usage: wine_prefix.sh WINE" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for attempt in 1 2; do
  status=0
  "$@" wineboot --init >"$work/out" 2>"$work/err" || status=$?
  cat "$work/out"
  cat "$work/err" >&2
  if [[ $attempt == 1 ]] && wine_failed_to_start windows "$status" "$work/out" "$work/err"; then
    printf 'note: Wine failed to start wineboot; starting it once more\n'
    continue
  fi
  exit "$status"
done
