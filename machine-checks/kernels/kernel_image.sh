#!/usr/bin/env bash
# mmdebstrap's extract hook of a machine's root (kernels/root.sh): the kernel
# image that Debian's meta-package KERNEL names, from the root's own indexes,
# unpacked in the new directory DIR without its modules, since the machine
# boots without them. The image alone: what its package depends on is for a
# system that installs it.
#
# Usage: kernel_image.sh ROOT KERNEL DIR

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/../../shell/lib.sh
source "$(dirname "$0")/../../shell/lib.sh"

[[ $# -eq 3 ]] || fail "usage: kernel_image.sh ROOT KERNEL DIR"
kernel=$2 dir=$3
export APT_CONFIG=$MMDEBSTRAP_APT_CONFIG
image=$(apt-cache depends "$kernel" | sed -n 's/^ *Depends: \(linux-image-[^ ]*\)$/\1/p' | head -n 1)
[[ -n $image ]] || fail "$kernel names no kernel image"
mkdir "$dir"
(cd "$dir" && apt-get download "$image") || fail "downloading $image failed"
deb=("$dir/${image}_"*.deb)
dpkg-deb --fsys-tarfile "${deb[0]}" | tar -x -C "$dir" --exclude=./lib/modules --exclude=./usr/lib/modules ||
  fail "unpacking $image failed"
rm "${deb[0]}"
