#!/usr/bin/env bash
# Prints greeter-VERSION-pod.yaml: a Kubernetes Pod that runs the glibc and
# the musl image of the OCI archive once each, under the "restricted" Pod
# Security Standard, with a read-only root besides. It takes the images that
# the node already has (imagePullPolicy Never), so that it never runs
# another image that a registry holds under the same short name.
#
# Usage: bash packaging/pod.sh VERSION

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$(dirname "$0")/../shell/lib.sh"

[[ $# -eq 1 && $1 =~ ^[0-9][0-9.]*$ ]] || fail "usage: packaging/pod.sh VERSION"
version=$1

cat <<END
# greeter $version: each container prints the greeting once and exits 0.
apiVersion: v1
kind: Pod
metadata:
  name: greeter
  labels:
    app.kubernetes.io/name: greeter
    app.kubernetes.io/version: "$version"
spec:
  restartPolicy: Never
  securityContext:
    runAsNonRoot: true
    runAsUser: 65532
    runAsGroup: 65532
    seccompProfile:
      type: RuntimeDefault
  containers:
END
for tag in "$version" "$version-musl"; do
  libc=glibc
  [[ $tag == "$version" ]] || libc=musl
  cat <<END
    - name: $libc
      image: greeter:$tag
      imagePullPolicy: Never
      securityContext:
        allowPrivilegeEscalation: false
        readOnlyRootFilesystem: true
        capabilities:
          drop: ["ALL"]
END
done
