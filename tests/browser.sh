#!/usr/bin/env bash
# Runs greeter.html in headless Chromium, served on 127.0.0.1 from the
# installed folder, and checks exactly what the page shows: with the
# cross-origin isolation headers, the greeting, an empty standard error and
# status 0; without them, the page's plain message and nothing run. Either
# way no uncaught error.
#
# Usage: browser.sh CASE ROOT NODE CHROMIUM
#   CASE      isolated or not_isolated
#   ROOT      the folder that holds greeter.html and the program's files
# Exits 0 on a pass, 1 on a failure and 77 on a skip.
set -euo pipefail

fail() { printf 'FAIL: %s\n' "$1" >&2; exit 1; }

[[ $# -eq 4 ]] || fail "usage: browser.sh CASE ROOT NODE CHROMIUM"
case_name=$1 root=$2 node=$3 chromium=$4
case $case_name in
  isolated) serve_options=(--isolated) ;;
  not_isolated) serve_options=() ;;
  *) fail "unknown case '$case_name'" ;;
esac
[[ -f $root/greeter.html ]] || fail "$root holds no greeter.html"

work=$(mktemp -d)
server="" browser=""
# Ends the server by its process id, and the browser by the id of the
# process group that it leads, since its helper processes still write into
# its profile after it has ended; then removes the work folder. Only in the
# script's own shell: a subshell that inherits the trap and is ended must not
# end them.
cleanup() {
  [[ $BASHPID == "$$" ]] || return 0
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  if [[ -n $browser ]]; then
    kill -- "-$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    local tries
    for ((tries = 0; tries < 100; tries++)); do
      kill -0 -- "-$browser" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL -- "-$browser" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

: >"$work/port"
"$node" "$(dirname "$0")/serve_page.js" "$root" "$work/report" "${serve_options[@]}" \
  >"$work/port" 2>"$work/server.err" &
server=$!
until [[ $(wc -l <"$work/port") -ge 1 ]]; do
  kill -0 "$server" 2>/dev/null || fail "the server did not start: $(cat "$work/server.err")"
  sleep 0.1
done
port=$(head -n 1 "$work/port")

# Root may not use Chromium's sandbox. Nothing is fetched from outside: this
# machine may have no network. setsid makes the browser the leader of its
# process group, the helpers' too. Its temporary files (a socket for each
# start) go into the work folder, which goes with it.
sandbox=()
[[ $EUID -ne 0 ]] || sandbox=(--no-sandbox)
command -v setsid >/dev/null || fail "setsid, from util-linux, was not found"
TMPDIR=$work setsid "$chromium" --headless "${sandbox[@]}" --user-data-dir="$work/profile" --disable-gpu --disable-quic \
  --no-first-run --no-default-browser-check --disable-background-networking --disable-component-update \
  --disable-sync "http://127.0.0.1:$port/greeter.html" >"$work/browser.out" 2>"$work/browser.err" &
browser=$!

# The server ends once the page has reported, or at its net.
status=0
wait "$server" || status=$?
server=""
if [[ $status -ne 0 ]]; then
  cat "$work/server.err" >&2
  printf -- '--- the browser said\n' >&2
  tail -n 20 "$work/browser.err" >&2
  fail "the page sent no report"
fi

# check WHAT EXPECTED: the report's field WHAT is exactly EXPECTED.
failed=no
check() {
  local got
  got=$(cat "$work/report/$1"; printf x)
  got=${got%x}
  if [[ $got != "$2" ]]; then
    printf 'FAIL: the page shows %s %q, expected %q\n' "$1" "$got" "$2" >&2
    failed=yes
  fi
}
check errors ""
if [[ $case_name == isolated ]]; then
  check state exited
  check message ""
  check stdout $'hello from thread\n'
  check stderr ""
  check status 0
else
  check state not-isolated
  check message 'greeter needs a cross-origin isolated page to start its thread. Serve this folder over HTTP with the headers "Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp".'
  check stdout ""
  check stderr ""
  check status ""
fi
[[ $failed == no ]] || exit 1
printf 'passed: %s\n' "$case_name"
