#!/usr/bin/env bash
# Checks the release's bill of materials, greeter-VERSION.cdx.json: the
# CycloneDX library's strict validator finds it valid against the schema;
# it lists each file of the release (but SHA256SUMS, its signature and
# itself) with its right SHA-256, and nothing else at the top; each
# component within has a licence (NOASSERTION is none); and SHA256SUMS
# lists it. The schema alone passes a wrong sum and a missing licence, so
# the check is also shown to find each in a copy broken on purpose. Reports
# in TAP.
#
# Usage: bash machine-checks/sbom.sh RELEASE_DIR
# The validator is the npm package @cyclonedx/cyclonedx-library, which
# setup/provision.sh installs from setup/npm/package-lock.json into
# GREETER_NPM_DIR (/opt/greeter-npm by default); without it that case skips,
# and under CI=true fails.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

checks=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../shell/lib.sh
source "$checks/../shell/lib.sh"
tap_start
[[ $# -eq 1 ]] || fail "usage: machine-checks/sbom.sh RELEASE_DIR"
release=$1
command -v jq >/dev/null || fail "jq was not found"
# The bill is the release's one greeter-VERSION.cdx.json.
boms=("$release"/greeter-*.cdx.json)
[[ ${#boms[@]} -eq 1 && -f ${boms[0]} ]] || fail "$release holds no one greeter-VERSION.cdx.json"
sbom=${boms[0]##*/}
new_work

# faults FILE: what is wrong with the bill FILE of the release, one a line.
faults() {
  local name sum
  jq -e '.components | type == "array"' "$1" >/dev/null 2>&1 || {
    echo "it has no components"
    return 0
  }
  # Each file, with its sum as listed, against the files that are there.
  diff <(jq -r '.components[] | .name' "$1" | LC_ALL=C sort) \
    <(cd "$release" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.asc ! -name "$sbom" -printf '%P\n' | LC_ALL=C sort) |
    sed -n 's/^< \(.*\)/it lists \1, which the release does not hold/p; s/^> \(.*\)/it does not list \1/p'
  while IFS=$'\t' read -r name sum; do
    [[ ! -f $release/$name ]] || [[ $(sha256sum "$release/$name" | cut -d' ' -f1) == "$sum" ]] ||
      echo "the SHA-256 of $name is wrong: $sum"
  done < <(jq -r '.components[] | [.name, ((.hashes // [])[] | select(.alg == "SHA-256") | .content) // "none"] | @tsv' "$1")
  # Each component inside a file, at any depth, and greeter itself.
  jq -r '(.metadata.component, (.components[] | .components[]? | recurse(.components[]?)))
    | select([(.licenses // [])[] | (.expression // .license.id // .license.name // "")
      | select(. != "" and . != "NOASSERTION")] | length == 0) | ."bom-ref" // .name
    | "the component \(.) has no licence"' "$1"
}

case_faults() {
  local said
  said=$(faults "$2")
  if [[ -z $said ]]; then
    case_passed "$1"
  else
    diag "$said"
    case_failed "$1"
  fi
}
case_faults "$sbom lists each file of the release with its SHA-256, and a licence for each component" "$release/$sbom"

npm_dir=${GREETER_NPM_DIR:-/opt/greeter-npm}
what="$sbom is valid CycloneDX, as the CycloneDX library's strict validator reads its schema"
if [[ ! -d $npm_dir/node_modules/@cyclonedx/cyclonedx-library ]] || ! command -v node >/dev/null; then
  [[ ${CI-} != true ]] || fail "the validator, @cyclonedx/cyclonedx-library in $npm_dir, or node, is not installed"
  case_skipped "$what" "the validator, @cyclonedx/cyclonedx-library in $npm_dir, or node, is not installed: setup/provision.sh installs them"
else
  case_run "$what" env NODE_PATH="$npm_dir/node_modules" node "$checks/validate_sbom.js" "$release/$sbom"
fi

# The line of SHA256SUMS that lists the bill checks out.
listed() { (cd "$release" && grep -x "[0-9a-f]\{64\}  $sbom" SHA256SUMS | LC_ALL=C sha256sum --strict -c); }
case_run "SHA256SUMS lists $sbom, with its sum" listed

# Broken on purpose, each copy must be found out.
jq '.components[0].hashes[0].content |= (if startswith("0") then "1" else "0" end + .[1:])' "$release/$sbom" >"$work/sum.json"
jq '(first(.components[] | .components[]? | select(.licenses))) |= del(.licenses)' "$release/$sbom" >"$work/licence.json"
jq '(first(.components[] | .components[]? | select(.licenses))).licenses |= [{license: {id: "NOASSERTION"}}]' \
  "$release/$sbom" >"$work/noassertion.json"
for broken in "sum:a wrong SHA-256" "licence:a component without a licence" "noassertion:a licence of NOASSERTION"; do
  if [[ -n $(faults "$work/${broken%%:*}.json") ]]; then
    case_passed "the check finds ${broken#*:} in a copy"
  else
    case_failed "the check finds ${broken#*:} in a copy"
  fi
done
tap_end
