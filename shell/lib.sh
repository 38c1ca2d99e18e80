# shellcheck shell=bash
# Sourced by every script of the project, directly or through shell/tables.sh
# (for those that read the tables) or tests/lib.sh (for CTest's scripts):
# what they all share. Its usage answers --help; fail stops; the TAP report;
# new_work; the version; ELF and package helpers.

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

# usage: prints the script's usage, the comment under its first line. A
# script that has changed folder finds itself from the one it left.
usage() {
  local script=$0
  [[ $script == /* || -r $script ]] || script=$OLDPWD/$0
  awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$script"
}
# Each script answers --help with its usage, and nothing else.
if [[ ${1-} == --help && ${BASH_SOURCE[-1]} == "$0" ]]; then
  usage
  exit 0
fi

# fail MESSAGE: stops the script, with MESSAGE on standard error. In a check
# that reports in TAP, the report ends on "Bail out!" too, written to the
# report's own descriptor, so that a fail in a command substitution ends the
# report as well.
fail() {
  printf 'FAIL: %s\n' "$1" >&2
  tap_bail "$1"
  exit 1
}

# on_exit COMMAND...: COMMAND runs when the script exits, however it ends: at
# its end, on fail, on an error or on a signal (bash runs the EXIT trap then
# too, and then dies of the signal). The steps run last added first, each
# whatever the others did, and each in the shell that added it alone: a
# subshell that inherits the trap runs none of its parent's.
[[ -v exit_steps ]] || exit_steps=()
on_exit() {
  local step
  printf -v step '%q ' "$@"
  exit_steps+=("$BASHPID $step")
  trap 'run_exit_steps $?' EXIT
}
run_exit_steps() {
  local i
  # shellcheck disable=SC2034 # the steps'
  exit_status=$1
  for ((i = ${#exit_steps[@]} - 1; i >= 0; i--)); do
    [[ ${exit_steps[i]%% *} != "$BASHPID" ]] || eval "${exit_steps[i]#* }" || true
  done
}

# in_group COMMAND...: starts COMMAND in the background, in a process group
# of its own, and sets group to its id (as $! too). The script's exit ends
# the group, with what it started there, unless end_group has already.
in_group() {
  set -m
  "$@" &
  set +m
  group=$!
  on_exit end_group "$group"
}
# end_group LEADER: ends the process group that LEADER leads with TERM, and
# waits until none of it is left; after a minute, KILL.
end_group() {
  local tries
  kill -- "-$1" 2>/dev/null || return 0
  wait "$1" 2>/dev/null || true
  for ((tries = 0; tries < 600; tries++)); do
    kill -0 -- "-$1" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$1" 2>/dev/null || true
}

# The whole-machine checks report in TAP version 13, on standard output:
#   tap_start              the version line; the plan comes at the end
#   case_passed WHAT       ok N - WHAT
#   case_failed WHAT       not ok N - WHAT
#   case_skipped WHAT WHY  ok N - WHAT # SKIP WHY
#   diag TEXT...           each line of TEXT as a "# " line
#   case_run WHAT CMD...   runs CMD, and WHAT passes or fails with it; a
#                          failure's output follows as diagnostics
#   case_shown WHAT CMD... as case_run, the output coming as diagnostics
#                          while CMD runs, for the long ones
#   tap_relay NAME CMD...  runs CMD, which reports in TAP, and takes each
#                          of its cases as this report's own
#   tap_end                the plan; returns 1 after any failed case, and
#                          stops where no case ran
# A case's name is one line, with no "#" in it. A check starts its report
# before anything that can stop it: the report then ends on its plan or on
# "Bail out!", whatever stops the check, which tap_start's exit step writes
# where fail has not. (CTest's own tests skip by exiting 77 instead: see
# tests/lib.sh.)
tap_start() {
  tap_cases=0 tap_failures=0 tap_over=no tap_owner=$BASHPID
  # The report's own descriptor, which a command substitution leaves as it
  # is; and where a fail in one says that it has ended the report.
  exec {tap_fd}>&1
  tap_ended=$(mktemp)
  on_exit tap_exit
  printf 'TAP version 13\n'
}
# tap_bail WHY: ends the report on "Bail out! WHY", unless it has ended.
tap_bail() {
  [[ -n ${tap_fd-} && ${tap_over-} == no ]] || return 0
  tap_over=yes
  printf 'Bail out! %s\n' "${1//$'\n'/ }" >&"$tap_fd"
  if [[ $BASHPID != "$tap_owner" ]]; then printf 'bailed\n' >"$tap_ended"; fi
}
# tap_exit: the report's exit step.
tap_exit() {
  if [[ $tap_over == no && ! -s $tap_ended ]]; then
    # A signal that ends the script leaves the status of the command before.
    if [[ $exit_status -eq 0 ]]; then
      tap_bail "the check stopped before its plan"
    else
      tap_bail "the check stopped before its plan, with status $exit_status"
    fi
  fi
  rm -f "$tap_ended"
}
tap_line() {
  local what=${2//$'\n'/ }
  tap_cases=$((tap_cases + 1))
  printf '%s %d - %s%s\n' "$1" "$tap_cases" "${what//#/\\#}" "${3-}"
}
case_passed() { tap_line ok "$1"; }
case_failed() {
  tap_failures=$((tap_failures + 1))
  tap_line 'not ok' "$1"
}
case_skipped() { tap_line ok "$1" " # SKIP ${2//$'\n'/ }"; }
diag() { printf '%s\n' "$@" | sed 's/^/# /'; }
case_run() {
  local what=$1 said
  shift
  if said=$("$@" 2>&1); then
    case_passed "$what"
  else
    case_failed "$what"
    [[ -z $said ]] || diag "$said"
  fi
}
case_shown() {
  local what=$1
  shift
  diag "$ $*"
  if "$@" 2>&1 | sed -u 's/^/# /'; then case_passed "$what"; else case_failed "$what"; fi
}

# tap_parse LINE: reads one line of a TAP report. Sets tap_kind to version,
# case, plan, bail, comment or other; for a case, tap_ok (yes or no),
# tap_what (its name, unescaped) and tap_skip (yes or no); for a plan,
# tap_plan and tap_skip (yes where it skips the whole report); for a case or
# a plan that skips, and for a bail, tap_why.
tap_parse() {
  tap_kind=other tap_skip=no tap_why=""
  if [[ $1 =~ ^(not\ )?ok\ [0-9]+(\ -\ |\ )?(.*)$ ]]; then
    tap_kind=case tap_ok=yes tap_what=${BASH_REMATCH[3]}
    [[ -z ${BASH_REMATCH[1]} ]] || tap_ok=no
    if [[ $tap_what =~ ^(.*)\ \#\ SKIP\ ?(.*)$ ]]; then
      tap_skip=yes tap_what=${BASH_REMATCH[1]} tap_why=${BASH_REMATCH[2]}
    fi
    tap_what=${tap_what//\\#/#}
  elif [[ $1 =~ ^1\.\.([0-9]+)(\ *\#\ *(.*))?$ ]]; then
    tap_kind=plan tap_plan=${BASH_REMATCH[1]}
    if [[ ${BASH_REMATCH[3]} =~ ^[Ss][Kk][Ii][Pp][A-Za-z]*:?\ *(.*)$ ]]; then tap_skip=yes tap_why=${BASH_REMATCH[1]}; fi
  elif [[ $1 =~ ^Bail\ out!\ ?(.*)$ ]]; then
    tap_kind=bail tap_why=${BASH_REMATCH[1]}
  elif [[ $1 == '#'* ]]; then
    tap_kind=comment
  elif [[ $1 == 'TAP version '* ]]; then
    tap_kind=version
  fi
}

# tap_relay [--bare] [--saved] NAME COMMAND...: runs COMMAND, whose standard
# output is a TAP report, and reports each of its cases as this report's
# own, named "NAME: WHAT", or WHAT alone with --bare; its other lines become
# diagnostics. A report that stops, runs other than its plan, runs no case
# without saying why (1..0 # SKIP WHY, which is a skipped case here), or
# exits otherwise than its cases say fails a case of its own, named after
# NAME; with --saved, COMMAND prints a saved report, and its status says
# nothing. Nothing is read after a bail-out. Sets tap_relayed to the
# relayed cases' names, as COMMAND gave them.
tap_relay() {
  local bare=no saved=no
  while [[ $1 == --bare || $1 == --saved ]]; do
    if [[ $1 == --bare ]]; then bare=yes; else saved=yes; fi
    shift
  done
  local name=$1 prefix=$1': ' line plan="" skipped="" cases=0 failures=0 stopped=no status=0
  shift
  [[ $bare == no ]] || prefix=""
  tap_relayed=()
  # COMMAND's status comes as a last line of its own: bash 5.3 cannot wait
  # for a process substitution. Nothing is read after it, so that a daemon
  # that COMMAND left holding the pipe does not hold the relay too.
  while IFS= read -r line; do
    if [[ $line =~ ^tap_relay_status=([0-9]+)$ ]]; then
      status=${BASH_REMATCH[1]}
      break
    fi
    [[ $stopped == no ]] || continue
    tap_parse "$line"
    case $tap_kind in
      case)
        cases=$((cases + 1)) tap_relayed+=("$tap_what")
        if [[ $tap_ok == no ]]; then
          failures=$((failures + 1))
          case_failed "$prefix$tap_what"
        elif [[ $tap_skip == yes ]]; then
          case_skipped "$prefix$tap_what" "$tap_why"
        else
          case_passed "$prefix$tap_what"
        fi
        ;;
      plan) plan=$tap_plan skipped=$tap_skip:$tap_why ;;
      bail)
        stopped=yes
        case_failed "$name stopped: $tap_why"
        ;;
      comment) printf '%s\n' "$line" ;;
      other) [[ -z $line ]] || diag "$line" ;;
    esac
  done < <(
    # COMMAND's report is its own, whose bail-out comes here.
    tap_fd=1 tap_over=no tap_ended=/dev/null
    code=0
    ("$@") || code=$?
    printf '\ntap_relay_status=%d\n' "$code"
  )
  [[ $stopped == no ]] || return 0
  local status_said=" (exit status $status)"
  [[ $saved == no ]] || status_said=""
  if [[ $plan != "$cases" ]]; then
    case_failed "$name ran its plan"
    diag "it ran $cases cases, and its plan was ${plan:-missing}$status_said"
  elif [[ $saved == no ]] && { [[ $status -ne 0 && $failures -eq 0 ]] || [[ $status -eq 0 && $failures -gt 0 ]]; }; then
    case_failed "$name exits as its cases say"
    diag "it exited $status after $failures failed cases"
  elif [[ $cases -eq 0 && $skipped == yes:* ]]; then
    case_skipped "$name" "${skipped#yes:}"
  elif [[ $cases -eq 0 ]]; then
    case_failed "$name ran a case"
    diag "its plan was 1..0, with no reason why it ran none"
  fi
}

tap_end() {
  # A fail in a command substitution has ended the report.
  if [[ -s $tap_ended ]]; then
    tap_over=yes
    return 1
  fi
  [[ $tap_cases -gt 0 ]] || fail "the check ran no case"
  tap_over=yes
  printf '1..%d\n' "$tap_cases"
  [[ $tap_failures -eq 0 ]]
}

# new_work [COMMAND...]: sets work to a new temporary folder, removed when the
# script exits, however it ends, after COMMAND where given; never across a
# mount.
# shellcheck disable=SC2120 # COMMAND is optional
new_work() {
  work=$(mktemp -d)
  on_exit rm -rf --one-file-system "$work"
  if [[ $# -gt 0 ]]; then on_exit "$@"; fi
}

# The project's release date, as CMakeLists.txt gives it. Its version is
# what a build's row says (row_version).
greeter_release_date() {
  sed -n 's/^set(GREETER_RELEASE_DATE \(.*\))$/\1/p' "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt"
}
# The release's time, as the packages take it: SOURCE_DATE_EPOCH, or the
# release date at midnight UTC.
greeter_epoch() { printf '%s\n' "${SOURCE_DATE_EPOCH:-$(date -u -d "$(greeter_release_date)" +%s)}"; }

# elf_interpreter FILE: the loader that the ELF program FILE names, if any.
elf_interpreter() {
  readelf -l "$1" 2>/dev/null | sed -n 's/^.*\[Requesting program interpreter: \(.*\)\]$/\1/p' || true
}
# elf_needed FILE: the libraries that the ELF file FILE names, one a line.
elf_needed() { readelf -d "$1" | sed -n 's/^.*(NEEDED).*Shared library: \[\(.*\)\]$/\1/p'; }

# package_record PACKAGE:ARCH: what dpkg knows of the installed package, as
# an image without dpkg keeps it in /var/lib/dpkg/status.d/PACKAGE, where
# the scanners of images read it: its name, version and architecture, and the
# source package and version that it was built from, whose source Debian
# keeps.
package_record() {
  # shellcheck disable=SC2016 # dpkg-query's fields
  dpkg-query -W -f='Package: ${Package}\nVersion: ${Version}\nArchitecture: ${Architecture}\nSource: ${source:Package} (${source:Version})\n' -- "$1"
}

# package_of PATH: sets owner to the installed Debian package that has the
# file at PATH, as PACKAGE:ARCH, and owned_as to the name that it has it
# under, or both to empty. On a merged /usr a package may have it under the
# other name: a program names /lib64/ld-linux-x86-64.so.2, which newer
# packages ship as /usr/lib64/ld-linux-x86-64.so.2. It sets variables
# rather than printing, so that a caller's failure stops its script rather
# than a subshell.
package_of() {
  local name
  owner="" owned_as=""
  for name in "$1" "/usr$1" "${1#/usr}"; do
    # dpkg -S fails on a name that no package has, which is no error here.
    owner=$(dpkg -S "$name" 2>/dev/null | sed -n "s|^\([^ ,]*\): $name\$|\1|p" || true)
    if [[ -n $owner ]]; then
      # shellcheck disable=SC2034 # the caller's
      owned_as=$name
      return 0
    fi
  done
}
