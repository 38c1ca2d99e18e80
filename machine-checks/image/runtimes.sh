#!/usr/bin/env bash
# Runs the images that this machine's kernel runs, of those that layout.sh
# has unpacked in UNPACKED, under each OCI runtime of
# machine-checks/runtimes.txt, as machine-checks/oci_runtimes.txt runs it,
# as root and as their own user, with seccomp filters that fail the clone
# calls and with a pids limit, and checks that they give the answers that
# runtimes.txt lists: the filters and limits on the images of this machine's
# own platform, the rest as they are. Each run has a bundle and a state
# folder of its own, and its container is deleted after it. A runtime that
# is not installed, or a limit that the cgroups here cannot set, skips; a
# runtime whose version no line holds for fails.
#
# Usage: bash machine-checks/image/runtimes.sh UNPACKED

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
# shellcheck source=SCRIPTDIR/common.sh
source "$(dirname "$0")/common.sh"
[[ $# -eq 1 ]] || fail "usage: machine-checks/image/runtimes.sh UNPACKED"
image_check_start "$1"

# The platforms whose own machine this is: the runtimes' seccomp filters
# name the calls of this machine's own ABI.
own_platforms=" "
for target in "${target_order[@]}"; do
  [[ ${target_machines[$target]%% *} != "$host_machine" ]] || own_platforms+="${target_platform[$target]} "
done

# runc names the container's cgroups after it, in the machine's own
# hierarchies, where another check may be running at the same time.
container_id=greeter-check-$$

# run_under_runtime RUNTIME AS SETTING I WHAT: runs image I under RUNTIME,
# as AS and with SETTING as runtimes.txt gives them, in a bundle and a state
# folder that are removed afterwards, as is the container. Returns 1, having
# said why under WHAT, where it cannot be run here.
run_under_runtime() {
  local runtime=$1 as=$2 setting=$3 bundle=$work/bundle state=$work/state-$1 command wrap=() rules="[]" call limit=""
  read -r -a command <<<"${runtime_command[$runtime]}"
  for call in ${setting//,/ }; do
    case $call in
      -) ;;
      pids=*) limit=${call#pids=} ;;
      *) rules=$(jq -c --arg name "${call%=*}" --argjson errno "${call#*=}" \
        '. + [{names: [$name], action: "SCMP_ACT_ERRNO", errnoRet: $errno}]' <<<"$rules") ;;
    esac
  done
  case ${runtime_cgroups[$runtime]}/${limit:+limit} in
    none/limit)
      case_failed "$5: $runtime takes no limit here, and runtimes.txt gives it $setting"
      return 1
      ;;
    none/) ;;
    unified/)
      wrap=(with_unified_cgroups)
      command+=(--cgroup-manager=disabled)
      ;;
    unified/limit)
      if [[ $(pids_controller) != v2 ]]; then
        case_skipped "$5" "the pids controller is not on this machine's unified cgroups, and $runtime takes a limit there alone"
        return 1
      fi
      wrap=(with_unified_cgroups)
      command+=(--cgroup-manager=cgroupfs)
      ;;
    host/*)
      if [[ -n $limit && -z $(pids_controller) ]]; then
        case_skipped "$5" "this machine's kernel has no pids controller"
        return 1
      fi
      wrap=(with_host_cgroups)
      ;;
    *) fail "machine-checks/oci_runtimes.txt gives $runtime the cgroups '${runtime_cgroups[$runtime]}'" ;;
  esac
  rm -rf "$bundle" "$state"
  mkdir "$bundle"
  cp -a "${image_root[$4]}" "$bundle/rootfs"
  (cd "$bundle" && "${wrap[@]}" "${command[0]}" spec)
  jq --argjson rules "$rules" --arg who "$as" --arg limit "$limit" --slurpfile image "${image_config[$4]}" '
    .process.args = $image[0].config.Entrypoint | .process.terminal = false |
    if $who == "root" then .process.user = {uid: 0, gid: 0} | .root.readonly = false
    else ($image[0].config.User | split(":") | map(tonumber)) as [$uid, $gid] |
      .process.user = {uid: $uid, gid: $gid} | .root.readonly = true | .process.noNewPrivileges = true |
      .process.capabilities = {bounding: [], effective: [], inheritable: [], permitted: [], ambient: []} end |
    if ($rules | length) > 0 then .linux.seccomp = {defaultAction: "SCMP_ACT_ALLOW", syscalls: $rules} else . end |
    if $limit != "" then .linux.resources.pids = {limit: ($limit | tonumber)} else . end' \
    "$bundle/config.json" >"$work/config.json" || fail "the bundle's config.json could not be made"
  mv "$work/config.json" "$bundle/config.json"
  status=0
  "${wrap[@]}" "${command[@]}" --root="$state" run --bundle "$bundle" "$container_id" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
  if "${wrap[@]}" "${command[@]}" --root="$state" list -q 2>/dev/null | grep -qxF "$container_id"; then
    "${wrap[@]}" "${command[@]}" --root="$state" delete --force "$container_id"
  fi
  rm -rf "$bundle" "$state"
}

# runtime_line RUNTIME VERSIONS AS SETTING GLIBC MUSL: the cases of one
# line of runtimes.txt, on each native image, where RUNTIME is installed
# and its version is one of VERSIONS. A version that cannot be read fails.
runtime_line() {
  local runtime=$1 as=$3 setting=$4 program=${1%%+*} version_here version_matches=no patterns one i libc platform
  local wanted who what said
  [[ -v runtime_command[$runtime] ]] || fail "machine-checks/runtimes.txt names $runtime, which oci_runtimes.txt does not"
  if [[ ! -v runtime_version[$runtime] ]]; then
    runtime_version[$runtime]=""
    if ! installed "$program"; then
      case_skipped "the cases of $runtime" "$program is not installed"
      return 0
    fi
    said=$("$program" --version 2>&1) || true
    runtime_version[$runtime]=$(awk 'NR == 1 { print $3 }' <<<"$said")
    if [[ -z ${runtime_version[$runtime]} ]]; then
      case_failed "the version of $runtime, the third word of its --version"
      diag "$program --version said:" "$said"
    fi
  fi
  version_here=${runtime_version[$runtime]}
  [[ -n $version_here ]] || return 0
  IFS=, read -r -a patterns <<<"$2"
  for one in "${patterns[@]}"; do
    # shellcheck disable=SC2053 # a pattern
    [[ $version_here != $one ]] || version_matches=yes
  done
  [[ $version_matches == yes ]] || return 0
  seen_runtimes+="$runtime "
  for i in "${natives[@]}"; do
    libc=${image_libc[$i]} platform=${image_platform[$i]}
    wanted=$5
    [[ $libc != musl ]] || wanted=$6
    [[ ($setting == - && ${runtime_images[$runtime]} == native) || $own_platforms == *" $platform "* ]] || continue
    who=$as
    [[ $as == root ]] || who=$(jq -r .config.User "${image_config[$i]}")
    # A case that cannot run here is named without the version and user.
    run_under_runtime "$runtime" "$as" "$setting" "$i" "$libc $platform under $runtime with $setting" || continue
    what="$libc $platform under $runtime $version_here as $who"
    [[ $setting == - ]] || what+=", with $setting"
    expect_run "$what" "$wanted"
  done
}

mapfile -t natives < <(native_images)
[[ ${#natives[@]} -gt 0 ]] || case_skipped "the runtimes" "no image of the archive runs on this machine's kernel"
declare -A runtime_version=()
seen_runtimes=" "
# shellcheck disable=SC2154 # the tables' columns, by name
for answer in "${answer_order[@]}"; do
  runtime_line "${answer_runtime[$answer]}" "${answer_version[$answer]}" "${answer_as[$answer]}" \
    "${answer_setting[$answer]}" "${answer_glibc[$answer]}" "${answer_musl[$answer]}"
done
for runtime in "${!runtime_version[@]}"; do
  [[ -z ${runtime_version[$runtime]} || $seen_runtimes == *" $runtime "* ]] ||
    case_failed "machine-checks/runtimes.txt gives answers of $runtime ${runtime_version[$runtime]}"
done
tap_end
