#!/usr/bin/env bash
# Sets this machine up to build and test greeter: installs the tools of
# tools.txt for this Debian release, and the packages of each TARGET's row of
# targets.txt, or of every target that this release builds. A package
# NAME:ARCH needs ARCH known to dpkg, which is added, and comes at the host's
# version of NAME, where the host has it. For each target that ships a Debian
# package of another architecture, that architecture's C library and unwinder
# come at the host's versions too; where Debian's mirror does not have them
# (security updates reach some architectures later than others), the target
# is left out of the release with a note (see release_targets in
# shell/tables.sh).
#
# An entry npm/NAME of a row stands for the npm packages pinned in
# setup/npm/package.json and setup/npm/package-lock.json: npm ci installs
# them into GREETER_NPM_DIR (/opt/greeter-npm by default), outside the
# source, where the tests look. Where the npm registry cannot be reached, it
# says so and goes on, and those tests skip; under CI=true, it stops.
#
# Usage: bash setup/provision.sh [--in-root] [--dry-run] [--tool NAME... | TARGET...]
#   --in-root  leave out the tools of the machine that CI starts on alone
#   --dry-run  print what it would add and install, and change nothing
#   --tool     only the tool NAME of tools.txt, once for each: CI starts
#              its fresh roots once mmdebstrap and git are in, while the
#              rest installs
#   TARGET     a target of targets.txt that this release builds
# Needs root, and reaches Debian's package mirror, and the npm registry for
# a row's npm/NAME.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
where=host tools=() dry_run=no
while [[ ${1-} == --* ]]; do
  case $1 in
    --in-root) where=root ;;
    --dry-run) dry_run=yes ;;
    --tool)
      [[ $# -ge 2 ]] || fail "--tool needs a tool of tools.txt"
      tools+=("$2")
      shift
      ;;
    *) fail "unknown option '$1'" ;;
  esac
  shift
done
[[ $EUID -eq 0 || $dry_run == yes ]] || fail "installing packages needs root"
debian_release=$(this_release)
check_targets "$@"
targets=("$@")
if [[ ${#tools[@]} -gt 0 ]]; then
  [[ $# -eq 0 ]] || fail "--tool takes no TARGET"
elif [[ $# -eq 0 ]]; then
  mapfile -t targets < <(targets_with builds "$debian_release")
fi

# apt ARG...: apt-get, waiting for another apt or dpkg (a timer's upgrade,
# say) to let go of the package database rather than failing at once, and
# keeping no package file once it is installed: some GiB in each root. A dry
# run prints it.
apt() {
  if [[ $dry_run == yes ]]; then
    printf 'would run: apt-get %s\n' "$*"
    return
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -o APT::Keep-Downloaded-Packages=false "$@"
}
host_arch=$(host_arch)
# pinned NAME:ARCH: the package at the host's version of NAME, which a
# Multi-Arch: same package needs, where the host has NAME.
pinned() {
  local version
  version=$(dpkg-query -W -f='${Version}' "${1%:*}:$host_arch" 2>/dev/null || true)
  printf '%s%s\n' "$1" "${version:+=$version}"
}
# install [APT-OPTION...] -- PACKAGE...: those that are not installed yet.
install() {
  local options=() missing=() package
  while [[ $1 != -- ]]; do options+=("$1") && shift; done
  shift
  for package in "$@"; do
    installed "$package" || missing+=("$(pinned "$package")")
  done
  [[ ${#missing[@]} -eq 0 ]] || apt install -y "${options[@]}" "${missing[@]}"
}

recommended=() lean=()
while read -r package recommends; do
  [[ ${#tools[@]} -eq 0 || " ${tools[*]} " == *" $package "* ]] || continue
  if [[ $recommends == yes ]]; then recommended+=("$package"); else lean+=("$package"); fi
done < <(tools_for "$debian_release" "$where")
for tool in "${tools[@]}"; do
  [[ " ${recommended[*]} ${lean[*]} " == *" $tool "* ]] || fail "tools.txt gives Debian $debian_release no tool $tool"
done
# A target's packages come without their recommendations: wine64, say,
# recommends a wine32 of any architecture that dpkg knows, and one of armhf
# would stand where the 32-bit Windows tests look for i386's.
architectures=() npm_packages=() foreign_debs=()
other_arch_debs=" $(foreign_deb_targets | paste -sd ' ') "
for target in "${targets[@]}"; do
  [[ " ${target_builds[$target]} " == *" $debian_release "* ]] ||
    fail "Debian $debian_release does not build $target (targets.txt builds it on ${target_builds[$target]})"
  for package in ${target_packages[$target]}; do
    case $package in
      npm/*) npm_packages+=("${package#npm/}") ;;
      *:*) lean+=("$package") architectures+=("${package#*:}") ;;
      *) lean+=("$package") ;;
    esac
  done
  if [[ $other_arch_debs == *" $target "* ]]; then foreign_debs+=("$target") architectures+=("${target_arch[$target]}"); fi
done
# Debian's nodejs comes without npm; a Node.js from elsewhere has its own.
if [[ ${#npm_packages[@]} -gt 0 ]] && ! command -v npm >/dev/null; then lean+=(npm); fi

for arch in $(printf '%s\n' "${architectures[@]}" | sort -u); do
  [[ $arch == "$host_arch" ]] || dpkg --print-foreign-architectures | grep -qx "$arch" || if [[ $dry_run == yes ]]; then
    printf 'would run: dpkg --add-architecture %s\n' "$arch"
  else
    dpkg --add-architecture "$arch"
  fi
done
apt update
install -- "${recommended[@]}"
install --no-install-recommends -- "${lean[@]}"
# A Debian package takes its Depends from the libraries of its row, of its
# architecture, at the host's versions.
for target in "${foreign_debs[@]}"; do
  arch=${target_arch[$target]}
  libraries=()
  for package in ${target_libraries[$target]}; do libraries+=("$package:$arch"); done
  install --no-install-recommends -- "${libraries[@]}" ||
    printf "note: Debian's mirror has no %s at the host's versions; no package for %s\n" "${libraries[*]}" "$target"
done

# The npm packages, once for all the rows that name some, and again only
# when the lock file changes.
npm_dir=${GREETER_NPM_DIR:-/opt/greeter-npm}
npm_installed() { cmp -s setup/npm/package-lock.json "$npm_dir/package-lock.json" && [[ -d $npm_dir/node_modules ]]; }
if [[ ${#npm_packages[@]} -gt 0 && $dry_run == yes ]]; then
  if npm_installed; then
    printf 'The npm packages of setup/npm/package-lock.json are in %s\n' "$npm_dir"
  else
    printf 'would install with npm ci into %s: %s\n' "$npm_dir" "${npm_packages[*]}"
  fi
elif [[ ${#npm_packages[@]} -gt 0 ]]; then
  [[ -f setup/npm/package.json && -f setup/npm/package-lock.json ]] ||
    fail "targets.txt names npm/${npm_packages[0]}, and setup/npm/ has no package.json and package-lock.json"
  for name in "${npm_packages[@]}"; do
    jq -e --arg name "$name" '.dependencies + .optionalDependencies | has($name)' setup/npm/package.json >/dev/null ||
      fail "targets.txt names npm/$name, which setup/npm/package.json does not pin"
  done
  if npm_installed; then
    printf 'The npm packages of setup/npm/package-lock.json are in %s\n' "$npm_dir"
  elif ! said=$(npm ping 2>&1); then
    # CI proves the rows whole, as it stops on an unreachable Debian mirror.
    [[ ${CI-} != true ]] || fail "the npm registry cannot be reached, and targets.txt needs ${npm_packages[*]}: $said"
    printf 'note: the npm registry cannot be reached: %s not installed, and their tests skip\n' "${npm_packages[*]}"
  else
    mkdir -p "$npm_dir"
    cp setup/npm/package.json setup/npm/package-lock.json "$npm_dir/"
    # A lock file beside a failed install would pass for a good one next time.
    (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund) || {
      rm -f "$npm_dir/package-lock.json"
      fail "npm ci failed in $npm_dir"
    }
  fi
fi
