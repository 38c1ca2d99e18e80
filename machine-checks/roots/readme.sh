#!/usr/bin/env bash
# Runs in a fresh root that machine-checks/fresh_root.sh has made, with the
# checkout's clone in /root/greeter: the README's build-and-run command,
# which must end by printing the greeting, and its test command, as root;
# then the test command again as an ordinary user, in a copy of the clone
# that the user owns; then COMMAND, where given, in the clone as root.
# Reports in TAP; each command's output comes as diagnostics.
#
# Usage: readme.sh [--relay] BUILD_AND_RUN TEST [COMMAND...]
#   --relay              COMMAND reports in TAP: its cases are this report's
#   BUILD_AND_RUN, TEST  the README's two commands, each one line of shell
#   COMMAND              run in the clone after them

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"
tap_start

# shellcheck source=SCRIPTDIR/../../shell/make_root.sh
source "$(dirname "$0")/../../shell/make_root.sh"

relay=no
if [[ ${1-} == --relay ]]; then relay=yes && shift; fi
[[ $# -ge 2 ]] || fail "usage: readme.sh [--relay] BUILD_AND_RUN TEST [COMMAND...]"
build_and_run=$1 test=$2
shift 2
diag "$(sed -n 's/^PRETTY_NAME="\(.*\)"$/Release: \1/p' /etc/os-release)"

cd /root/greeter
diag "$ $build_and_run"
status=0
bash -c "$build_and_run" >/tmp/build_and_run.out 2>/tmp/build_and_run.err || status=$?
diag "$(cat /tmp/build_and_run.out /tmp/build_and_run.err)"
if [[ $status -eq 0 && $(tail -n 1 /tmp/build_and_run.out) == "hello from thread" ]]; then
  case_passed "the README's build-and-run command, ending with the greeting"
else
  diag "exit status $status"
  case_failed "the README's build-and-run command, ending with the greeting"
fi
case_shown "the README's test command, as root" bash -c "$test"

# Most people, and the build daemons, build as an ordinary user.
useradd --create-home builder
cp -a /root/greeter /home/builder/greeter
rm -rf /home/builder/greeter/build
chown -R builder:builder /home/builder/greeter
case_shown "the README's test command, as an ordinary user" \
  runuser -u builder -- env HOME=/home/builder bash -c "cd /home/builder/greeter && $test"

if [[ $# -gt 0 && $relay == yes ]]; then
  diag "$ $*"
  tap_relay "in the clone" "$@"
elif [[ $# -gt 0 ]]; then
  case_shown "then, in the clone: $*" "$@"
fi
tap_end
