#!/usr/bin/env bash
# Runs greeter.html in a browser, served on 127.0.0.1 from the installed
# folder, and checks exactly what the page shows: with the cross-origin
# isolation headers, the greeting, an empty standard error and status 0;
# without them, the page's plain message and nothing run; in WebKit without
# its shared memory, the message that says so and nothing run. Whatever the
# case, no uncaught error.
#
# Usage: browser.sh BROWSER CASE ROOT NODE EXECUTABLE [PICTURE]
#   BROWSER     chromium, firefox or webkit
#   CASE        isolated, not_isolated or no_shared_memory (webkit's alone)
#   ROOT        the folder that holds greeter.html and the program's files
#   EXECUTABLE  the browser's program (WebKitGTK's MiniBrowser for webkit)
#   PICTURE     where given, a PNG of the browser's window once the page has
#               reported: the browser then runs on an X server of its own
# Exits 0 on a pass, 1 on a failure and 77 on a skip.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -eq 5 || $# -eq 6 ]] || fail "usage: browser.sh BROWSER CASE ROOT NODE EXECUTABLE [PICTURE]"
browser_name=$1 case_name=$2 root=$3 node=$4 executable=$5 picture=${6:-}
case $browser_name in
  chromium | firefox | webkit) ;;
  *) fail "unknown browser '$browser_name'" ;;
esac
case $case_name in
  isolated | not_isolated) ;;
  no_shared_memory) [[ $browser_name == webkit ]] || fail "only WebKit can be run without its shared memory" ;;
  *) fail "unknown case '$case_name'" ;;
esac
serve_options=()
[[ $case_name == not_isolated ]] || serve_options=(--isolated)
[[ -f $root/greeter.html ]] || fail "$root holds no greeter.html"
command -v setsid >/dev/null || fail "setsid, from util-linux, was not found"

work=$(mktemp -d)
server="" groups=()
# Ends the server by its process id, then the browser and the X server by
# their groups (end_group), the browser first, since a browser's helpers
# still write into its profile after it has ended; then removes the work
# folder.
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  local leader
  for leader in "${groups[@]}"; do end_group "$leader"; done
  rm -rf "$work"
}
on_exit cleanup

# wait_line FILE PID WHAT: waits until FILE holds a line, which PID writes
# once it is ready, and fails with WHAT's standard error if PID ends first.
wait_line() {
  until [[ $(wc -l <"$1") -ge 1 ]]; do
    kill -0 "$2" 2>/dev/null || fail "the $3 did not start: $(cat "$work/$3.err")"
    sleep 0.1
  done
}

: >"$work/port"
"$node" "$(dirname "$0")/serve_page.js" "$root" "$work/report" "${serve_options[@]}" \
  >"$work/port" 2>"$work/server.err" &
server=$!
wait_line "$work/port" "$server" server
url="http://127.0.0.1:$(head -n 1 "$work/port")/greeter.html"

# The browser's home, profile and temporary files (a socket for each start)
# are in the work folder, which goes with it. Nothing is fetched from
# outside: this machine may have no network. setsid makes each program the
# leader of its process group, its helpers' too.
mkdir "$work/home" "$work/profile" "$work/runtime"
chmod 700 "$work/runtime"
environment=(HOME="$work/home" TMPDIR="$work" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
  XDG_DATA_HOME="$work/home/data" XDG_RUNTIME_DIR="$work/runtime")

# An X server of the case's own: xvfb-run -a picks a display by looking for
# a free one, which races when several cases start at once; -displayfd lets
# the server pick. Its cookie is in the work folder: the server takes every
# cookie of the file, whatever display the entry names.
start_x_server() {
  command -v Xvfb >/dev/null || fail "Xvfb, from xvfb, was not found"
  command -v xauth >/dev/null || fail "xauth, from xauth, was not found"
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$work/xauthority"
  xauth -q -f "$work/xauthority" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  : >"$work/display"
  setsid Xvfb -displayfd 3 -nolisten tcp -auth "$work/xauthority" -screen 0 800x600x24 \
    3>"$work/display" >"$work/X server.err" 2>&1 &
  groups+=($!)
  wait_line "$work/display" "$!" "X server"
  local display
  display=:$(head -n 1 "$work/display")
  xauth -q -f "$work/xauthority" add "$display" MIT-MAGIC-COOKIE-1 "$cookie"
  environment+=(DISPLAY="$display" XAUTHORITY="$work/xauthority")
}

# One function a browser, which starts it on the page in the background.
start_chromium() {
  local options=(--user-data-dir="$work/profile" --disable-gpu --disable-quic --no-first-run --no-default-browser-check
    --disable-background-networking --disable-component-update --disable-sync)
  # Root may not use Chromium's sandbox.
  [[ $EUID -ne 0 ]] || options+=(--no-sandbox)
  if [[ -n $picture ]]; then options+=(--kiosk "--window-position=0,0" "--window-size=800,600"); else options+=(--headless); fi
  env "${environment[@]}" setsid "$executable" "${options[@]}" "$url" >"$work/browser.out" 2>"$work/browser.err" &
}
start_firefox() {
  # A profile made beforehand, which asks for nothing at its first start and
  # reaches nowhere but the page.
  cat >"$work/profile/user.js" <<'EOF'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.search.update", false);
EOF
  local options=(--no-remote --profile "$work/profile")
  if [[ -n $picture ]]; then options+=(--kiosk --width 800 --height 600); else options+=(--headless); fi
  env "${environment[@]}" setsid "$executable" "${options[@]}" "$url" >"$work/browser.out" 2>"$work/browser.err" &
}
start_webkit() {
  # WebKit on Linux gives no page shared memory unless JavaScriptCore's
  # option says so.
  local shared=()
  [[ $case_name == no_shared_memory ]] || shared=(JSC_useSharedArrayBuffer=true)
  [[ -n $picture ]] || start_x_server
  env "${environment[@]}" "${shared[@]}" setsid "$executable" --full-screen "$url" \
    >"$work/browser.out" 2>"$work/browser.err" &
}
[[ -z $picture ]] || start_x_server
"start_$browser_name"
groups=("$!" "${groups[@]}")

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
  got=$(
    cat "$work/report/$1"
    printf x
  )
  got=${got%x}
  if [[ $got != "$2" ]]; then
    printf 'FAIL: the page shows %s %q, expected %q\n' "$1" "$got" "$2" >&2
    failed=yes
  fi
}
check errors ""
case $case_name in
  isolated)
    check state exited
    check message ""
    check stdout $'hello from thread\n'
    check stderr ""
    check status 0
    ;;
  not_isolated)
    check state not-isolated
    check message 'greeter needs a cross-origin isolated page to start its thread. Serve this folder over HTTP with the headers "Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp".'
    ;;
  no_shared_memory)
    check state no-shared-memory
    check message 'This browser gives the page no shared memory (SharedArrayBuffer), so greeter cannot start its thread.'
    ;;
esac
if [[ $case_name != isolated ]]; then
  check stdout ""
  check stderr ""
  check status ""
fi
[[ $failed == no ]] || exit 1

# The picture is of the X server's screen, which the browser fills, once the
# page has drawn what it reported.
if [[ -n $picture ]]; then
  command -v xwd >/dev/null || fail "xwd, from x11-apps, was not found"
  command -v convert >/dev/null || fail "convert, from imagemagick, was not found"
  sleep 1
  env "${environment[@]}" xwd -root -silent >"$work/screen.xwd"
  convert "$work/screen.xwd" -colors 16 -strip "PNG8:$picture"
fi
# The greeting's time is for the cost's benchmark, never a verdict.
greeted=$(cat "$work/report/greeted")
printf 'passed: %s in %s%s\n' "$case_name" "$browser_name" "${greeted:+, the greeting $greeted ms after navigation}"
