#!/usr/bin/env bash
# Proves the lines that docs/packaging.md gives a Debian user, on a fresh root
# of a Debian release, against a signed release served as a file: URI. It
# installs greeter with apt as written, runs it, shows its manual page and
# purges it; then it shows each refusal: a changed byte in a Packages file or
# in a package, a Signed-By key that did not sign, a changed byte in
# InRelease, a changed byte in any file of the release, and a changed
# SHA256SUMS. Last, apt gives every architecture's package as it is in the
# release.
#
# Usage: machine-checks/apt_install.sh RELEASE [RELEASE_DIR]
#   RELEASE      the code name of a Debian release, such as bookworm
#   RELEASE_DIR  a release made with --sign; build/release by default
# Needs root, mmdebstrap and gpg, and reaches the release's package mirror.
set -euo pipefail

# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"
# shellcheck source=SCRIPTDIR/make_root.sh
source "$(dirname "$0")/make_root.sh"

[[ $# -ge 1 && $# -le 2 ]] || fail "usage: apt_install.sh RELEASE [RELEASE_DIR]"
release=$1
checkout=$(cd "$(dirname "$0")/.." && pwd)
published=$(realpath "${2:-$checkout/build/release}")
[[ $EUID -eq 0 ]] || fail "making a root and entering it needs root"
for tool in mmdebstrap gpg; do command -v "$tool" >/dev/null || fail "$tool was not found"; done
[[ -f $published/SHA256SUMS.asc && -f $published/apt/dists/stable/InRelease ]] ||
  fail "$published is not a signed release: make it with packaging/release.sh --sign KEY"

# block N: the Nth indented block of the section "Installing with apt".
block() {
  awk -v n="$1" '/^## / { on = ($0 == "## Installing with apt") } !on { next }
    /^    / { if (!inside) { count++; inside = 1 } if (count == n) print substr($0, 5); next }
    { inside = 0 }' "$checkout/docs/packaging.md"
}

new_work
root=$work/root
make_root "$release" "$root" curl gpgv man-db
mkdir -p "$root/srv/greeter" "$root/tmp/greeter"
cp -a "$published/." "$root/srv/greeter/"
block 1 >"$root/tmp/greeter/install.sh"
block 2 >"$root/tmp/greeter/verify.sh"
grep -q '^repo=' "$root/tmp/greeter/install.sh" || fail "the install lines do not start by naming the repository"
# A keyring of a key that signed nothing of the release.
export GNUPGHOME=$work/gnupg
mkdir "$GNUPGHOME"
other=$(bash "$checkout/machine-checks/throwaway_key.sh" 'not the release key <other@greeter.invalid>')
gpg --batch --export "$other" >"$root/tmp/greeter/other-keyring.gpg"
gpgconf --kill all

# shellcheck disable=SC2016 # expanded by the shell in the root
inside='set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { printf "FAIL: %s\n" "$1" >&2; exit 1; }
sed -n "s/^PRETTY_NAME=\"\(.*\)\"$/Release: \1/p" /etc/os-release
cd /tmp/greeter
sources=/etc/apt/sources.list.d/greeter.sources

echo "== the user'\''s lines, as written, from file:///srv/greeter"
{ echo "sudo() { \"\$@\"; }"; sed "1s|^repo=.*|repo=file:///srv/greeter|" install.sh; } >install.run
bash -euxo pipefail install.run
[[ $(greeter) == "hello from thread" ]] || fail "the installed greeter printed something else"
man -P cat greeter | grep -q "hello from thread" || fail "man greeter does not show the page"
apt-get purge -y greeter
[[ -z $(dpkg-query -W -f="\${db:Status-Status}" greeter 2>/dev/null | grep -v not-installed) ]] ||
  fail "greeter is still known to dpkg after the purge"
for file in /usr/bin/greeter /usr/share/man/man1/greeter.1.gz /usr/share/doc/greeter; do
  [[ ! -e $file ]] || fail "the purge left $file behind"
done
(cd /srv/greeter && bash -euxo pipefail /tmp/greeter/verify.sh)

# From here on apt reads greeter'\''s repository alone.
rm -f /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources
# flip FILE: changes one byte in the middle of FILE.
flip() {
  local offset=$(( $(stat -c %s "$1") / 2 )) byte
  byte=$(od -An -tu1 -j "$offset" -N1 "$1")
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
# refused WHAT MESSAGE COMMAND...: COMMAND fails, saying MESSAGE, an
# extended regular expression.
refused() {
  local what=$1 message=$2 status=0
  shift 2
  "$@" >refused.log 2>&1 || status=$?
  [[ $status -ne 0 ]] || { cat refused.log; fail "$what: $* succeeded"; }
  grep -qE -- "$message" refused.log || { cat refused.log; fail "$what: $* failed without saying $message"; }
  printf "refused, %s: %s exited %d, saying:\n" "$what" "$*" "$status"
  grep -E -- "^(E|W|Err):|$message" refused.log | sed "s/^/  /"
}

echo "== refusals"
serve packages
for file in /srv/packages/apt/dists/stable/main/binary-*/Packages*; do flip "$file"; done
refused "a changed byte in the Packages files" "Hash Sum mismatch" apt-get update

serve deb
flip /srv/deb/apt/pool/main/g/greeter/greeter_*_"$(dpkg --print-architecture)".deb
apt-get update >/dev/null
refused "a changed byte in the package" "Hash Sum mismatch" apt-get install -y greeter
[[ ! -e /usr/bin/greeter ]] || fail "a changed package was installed"

serve other-key /tmp/greeter/other-keyring.gpg
# The apt of Debian 12 verifies with gpgv, that of Debian 13 with sqv: each says it in its words.
refused "a Signed-By key that did not sign" "NO_PUBKEY|Missing key" apt-get update
grep -q "is not signed" refused.log || fail "apt did not say that the repository is not signed"

serve signed-text
sed -i "s/^Label: greeter$/Label: greetes/" /srv/signed-text/apt/dists/stable/InRelease
refused "a changed byte in the signed text of InRelease" "BADSIG|Message has been manipulated" apt-get update

while read -r _ file; do
  rm -rf download && cp -a /srv/greeter download
  flip "download/$file"
  (cd download && refused "a changed byte in $file" "FAILED" sha256sum -c --ignore-missing SHA256SUMS)
done </srv/greeter/SHA256SUMS
rm -rf download && cp -a /srv/greeter download
flip download/SHA256SUMS
(cd download && refused "a changed byte in SHA256SUMS" "BAD signature" gpgv --keyring ./greeter-archive-keyring.gpg SHA256SUMS.asc SHA256SUMS)

echo "== every architecture of the release, from apt"
serve greeter
for deb in /srv/greeter/*.deb; do
  architecture=$(dpkg-deb --field "$deb" Architecture)
  [[ $architecture == "$(dpkg --print-architecture)" ]] || dpkg --add-architecture "$architecture"
done
apt-get update >/dev/null
# apt downloads as its own user, into a folder that it may write.
rm -rf fetched && mkdir fetched && chown _apt fetched
for deb in /srv/greeter/*.deb; do
  architecture=$(dpkg-deb --field "$deb" Architecture)
  (cd fetched && apt-get download -q "greeter:$architecture" >/dev/null)
  cmp "$deb" "fetched/${deb##*/}" || fail "apt gave another greeter:$architecture than the release'\''s"
  printf "the same bytes from apt: %s\n" "${deb##*/}"
done'

in_root "$root" "$inside"
printf 'passed: the user'\''s lines, each refusal and every architecture, on a fresh %s root\n' "$release"
