#!/usr/bin/env bash
# What the next Debian release will break shows first in Debian unstable, with
# its newer compilers, CMake and C library. In a fresh root of unstable, this
# proves the README's commands as fresh_root.sh does (as root and as an
# ordinary user). Then, with the tools of tools.txt and the packages of each
# target of targets.txt that unstable builds, it runs the workflows default,
# with GCC, and lint, with Clang and its static analysis, each with every
# test: the packages, lintian and hardening-check, valgrind and the fault
# test; and machine-checks/matrix.sh for those targets: each of their
# compilers, warnings as errors, and the table of runs. Reports in TAP, the
# cases in the root named after it (machine-checks/fresh_root.sh --relay).
#
# Usage: bash machine-checks/unstable.sh
# Needs root and mmdebstrap, and reaches Debian's package mirror.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh
# shellcheck source=SCRIPTDIR/../shell/make_root.sh
source shell/make_root.sh
if [[ ${1-} != --in-root ]]; then
  exec bash machine-checks/fresh_root.sh --relay sid bash machine-checks/unstable.sh --in-root
fi
tap_start
[[ $(this_release) == sid ]] || fail "this root is Debian $(this_release), not unstable"
if ! bash setup/provision.sh --in-root >/tmp/install.log 2>&1; then
  diag "$(cat /tmp/install.log)"
  fail "the packages could not be installed"
fi

# What this unstable has, for the log and for docs/platforms.md.
diag "$(printf 'GCC %s, Clang %s, CMake %s, glibc %s, lintian %s, devscripts %s\n' "$(gcc -dumpfullversion)" \
  "$(clang -dumpversion)" "$(cmake --version | sed -n 's/^cmake version //p')" \
  "$(dpkg-query -W -f='${Version}' libc6)" "$(dpkg-query -W -f='${Version}' lintian)" \
  "$(dpkg-query -W -f='${Version}' devscripts)")"
# The README's build found none of these tools: configure afresh.
case_shown "the default workflow, configured afresh" cmake --workflow --preset default --fresh
case_shown "the lint workflow" cmake --workflow --preset lint
case_shown "machine-checks/matrix.sh, every target that unstable builds" bash machine-checks/matrix.sh
tap_end
