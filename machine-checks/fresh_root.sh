#!/usr/bin/env bash
# Proves the README on a fresh machine. Makes a root of a Debian release as
# small as that release's container image, with only the packages that the
# README's Requirements install, clones this checkout's commit into it, and
# runs the README's two commands there as written, then the test command
# again as an ordinary user, in a copy of the clone that the user owns. A
# COMMAND, where given, then runs in the clone as root, in the same root. The root's mounts live in a mount
# namespace of their own, and the root is removed afterwards.
#
# Usage: machine-checks/fresh_root.sh RELEASE [COMMAND...]
#   RELEASE  the code name of a Debian release, such as bookworm or trixie,
#            or sid, Debian unstable
#   COMMAND  run in the clone after the README's commands have passed
# Needs root and mmdebstrap, and reaches the release's package mirror.
set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
# shellcheck source=SCRIPTDIR/make_root.sh
source "$(dirname "$0")/make_root.sh"

[[ $# -ge 1 ]] || fail "usage: fresh_root.sh RELEASE [COMMAND...]"
release=$1
shift
[[ $EUID -eq 0 ]] || fail "making a root and entering it needs root"
command -v mmdebstrap >/dev/null || fail "mmdebstrap was not found"

checkout=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)

# section TITLE: the lines of the README's section "## TITLE".
section() { awk -v title="## $1" '$0 == title { on = 1; next } /^## / { on = 0 } on' "$checkout/README.md"; }
packages=$(section Requirements | sed -n 's/^ .*apt-get install -y \(.*\)$/\1/p')
[[ -n $packages ]] || fail "the README's Requirements give no apt-get install line"
mapfile -t commands < <(section 'Quick start' | sed -n 's/^    //p')
[[ ${#commands[@]} -eq 2 ]] || fail "the README's Quick start gives ${#commands[@]} commands, not 2"

# Nothing is mounted under the root out here, and its removal never crosses
# into a mount.
new_work
root=$work

# shellcheck disable=SC2086 # one package a word
make_root "$release" "$root" $packages
git clone -q "$checkout" "$root/root/greeter"

# Run in the root: the README's commands, then COMMAND. The first command
# must end by printing the greeting.
# shellcheck disable=SC2016 # expanded by the shell in the root
inside='set -euo pipefail
build_and_run=$1 test=$2
shift 2
sed -n "s/^PRETTY_NAME=\"\(.*\)\"$/Release: \1/p" /etc/os-release
cd /root/greeter
printf "$ %s\n" "$build_and_run"
bash -c "$build_and_run" | tee /tmp/build_and_run.out
[[ $(tail -n 1 /tmp/build_and_run.out) == "hello from thread" ]] ||
  { echo "FAIL: the README'\''s build-and-run command did not end with the greeting" >&2; exit 1; }
printf "$ %s\n" "$test"
bash -c "$test"
# Most people, and the build daemons, build as an ordinary user.
useradd --create-home builder
cp -a /root/greeter /home/builder/greeter
rm -rf /home/builder/greeter/build
chown -R builder:builder /home/builder/greeter
printf "builder$ %s\n" "$test"
runuser -u builder -- env HOME=/home/builder bash -c "cd /home/builder/greeter && $test"
if [[ $# -gt 0 ]]; then
  printf "$ %s\n" "$*"
  "$@"
fi'

in_root "$root" "$inside" inside "${commands[@]}" "$@"
printf 'passed: the README on a fresh %s root\n' "$release"
