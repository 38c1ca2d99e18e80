#!/usr/bin/env bash
# Runs in a fresh root that machine-checks/apt_install.sh has made, with the
# signed release in /srv/greeter and, in /tmp/greeter, the lines of
# docs/installing.md (install.sh, verify.sh) and a keyring of a key that
# signed nothing (other-keyring.gpg). Installs greeter with the user's lines
# as written, runs it, shows its manual page and purges it; then shows each
# refusal of apt, sha256sum and gpgv; last, that apt gives every
# architecture's package as it is in the release. Reports in TAP.
#
# Usage: apt_lines.sh

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"
tap_start
# shellcheck source=SCRIPTDIR/../../shell/make_root.sh
source "$(dirname "$0")/../../shell/make_root.sh"

[[ $# -eq 0 ]] || fail "usage: apt_lines.sh"
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
diag "$(sed -n 's/^PRETTY_NAME="\(.*\)"$/Release: \1/p' /etc/os-release)"
cd /tmp/greeter
sources=/etc/apt/sources.list.d/greeter.sources
host_arch=$(dpkg --print-architecture)

# needed WHAT COMMAND...: case_shown, for a case that the rest builds on:
# the report stops where it fails.
needed() {
  local failures=$tap_failures
  case_shown "$@"
  [[ $tap_failures -eq $failures ]] || fail "the cases after it need: $1"
}

# The user's lines, as written, from file:///srv/greeter.
{
  echo 'sudo() { "$@"; }'
  sed '1s|^repo=.*|repo=file:///srv/greeter|' install.sh
} >install.run
needed "the user's lines install greeter from the repository" bash -euxo pipefail install.run
if [[ $(greeter) == "hello from thread" ]]; then
  case_passed "the installed greeter prints the greeting"
else
  case_failed "the installed greeter prints the greeting"
fi
if man -P cat greeter | grep -q "hello from thread"; then
  case_passed "man greeter shows the page"
else
  case_failed "man greeter shows the page"
fi
needed "apt-get purge greeter" apt-get purge -y greeter
# purged: dpkg knows greeter no more, and none of its files is left.
purged() {
  local file status
  status=$(dpkg-query -W -f='${db:Status-Status}' greeter 2>/dev/null || true)
  [[ -z $status || $status == not-installed ]] || {
    echo "dpkg still knows greeter: $status"
    return 1
  }
  for file in /usr/bin/greeter /usr/share/man/man1/greeter.1.gz /usr/share/doc/greeter; do
    [[ ! -e $file ]] || {
      echo "the purge left $file behind"
      return 1
    }
  done
}
case_shown "the purge leaves nothing of greeter" purged
case_shown "the user's lines verify the downloaded release" bash -c 'cd /srv/greeter && bash -euxo pipefail /tmp/greeter/verify.sh'

# From here on apt reads greeter's repository alone.
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources
# flip FILE: changes one byte in the middle of FILE.
flip() {
  local offset byte
  offset=$(($(stat -c %s "$1") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$1")
  # shellcheck disable=SC2059 # the format is the byte
  printf "\\$(printf %03o $((byte ^ 1)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}
# serve NAME [KEYRING]: apt reads the copy /srv/NAME of the repository, and
# trusts KEYRING; with no lists of before.
serve() {
  local directory=/srv/greeter
  if [[ $1 != greeter ]]; then
    directory=/srv/$1
    rm -rf "$directory" && mkdir "$directory" && cp -a /srv/greeter/apt "$directory/"
  fi
  rm -rf /var/lib/apt/lists && mkdir -p /var/lib/apt/lists/partial
  sed -i -e "s|^URIs: .*|URIs: file://$directory/apt|" \
    -e "s|^Signed-By: .*|Signed-By: ${2:-/etc/apt/keyrings/greeter-archive-keyring.gpg}|" "$sources"
}
# refused WHAT MESSAGE COMMAND...: the case "refused: WHAT": COMMAND fails,
# saying MESSAGE, an extended regular expression. Its output is left in
# /tmp/greeter/refused.log.
refused() {
  local what="refused: $1" message=$2 status=0
  shift 2
  "$@" >/tmp/greeter/refused.log 2>&1 || status=$?
  if [[ $status -eq 0 ]]; then
    diag "$* succeeded:" "$(cat /tmp/greeter/refused.log)"
    case_failed "$what"
  elif ! grep -qE -- "$message" /tmp/greeter/refused.log; then
    diag "$* failed without saying $message:" "$(cat /tmp/greeter/refused.log)"
    case_failed "$what"
  else
    diag "$* exited $status, saying:" "$(grep -E -- "^(E|W|Err):|$message" /tmp/greeter/refused.log)"
    case_passed "$what"
  fi
}

serve packages
for file in /srv/packages/apt/dists/stable/main/binary-*/Packages*; do flip "$file"; done
refused "a changed byte in the Packages files" "Hash Sum mismatch" apt-get update

serve deb
flip /srv/deb/apt/pool/main/g/greeter/greeter_*_"$host_arch".deb
apt-get update >/dev/null
refused "a changed byte in the package" "Hash Sum mismatch" apt-get install -y greeter
if [[ ! -e /usr/bin/greeter ]]; then
  case_passed "a changed package is not installed"
else
  case_failed "a changed package is not installed"
fi

serve other-key /tmp/greeter/other-keyring.gpg
# The apt of Debian 12 verifies with gpgv, that of Debian 13 with sqv: each says it in its words.
refused "a Signed-By key that did not sign" "NO_PUBKEY|Missing key" apt-get update
if grep -q "is not signed" /tmp/greeter/refused.log; then
  case_passed "apt says that the repository is not signed"
else
  case_failed "apt says that the repository is not signed"
fi

serve signed-text
sed -i "s/^Label: greeter$/Label: greetes/" /srv/signed-text/apt/dists/stable/InRelease
refused "a changed byte in the signed text of InRelease" "BADSIG|Message has been manipulated" apt-get update

while read -r _ file; do
  rm -rf /tmp/greeter/download && cp -a /srv/greeter /tmp/greeter/download
  flip "/tmp/greeter/download/$file"
  cd /tmp/greeter/download
  refused "a changed byte in $file" "FAILED" sha256sum -c --ignore-missing SHA256SUMS
  cd /tmp/greeter
done </srv/greeter/SHA256SUMS
rm -rf download && cp -a /srv/greeter download
flip download/SHA256SUMS
cd download
refused "a changed byte in SHA256SUMS" "BAD signature" gpgv --keyring ./greeter-archive-keyring.gpg SHA256SUMS.asc SHA256SUMS
cd /tmp/greeter

# Every architecture of the release, from apt.
serve greeter
for deb in /srv/greeter/*.deb; do
  architecture=$(dpkg-deb --field "$deb" Architecture)
  [[ $architecture == "$host_arch" ]] || dpkg --add-architecture "$architecture"
done
needed "apt-get update with every architecture of the release" apt-get update
# apt downloads as its own user, into a folder that it may write.
rm -rf fetched && mkdir fetched && chown _apt fetched
for deb in /srv/greeter/*.deb; do
  architecture=$(dpkg-deb --field "$deb" Architecture)
  what="apt gives the release's greeter:$architecture, the same bytes"
  if (cd fetched && apt-get download -q "greeter:$architecture" >/dev/null) && cmp "$deb" "fetched/${deb##*/}" >&2; then
    case_passed "$what"
  else
    case_failed "$what"
  fi
done
tap_end
