# shellcheck shell=bash
# Sourced by machine-checks/kernels.sh and kernels/root.sh: apt for the
# machines' roots, apart from the host's own packages and their state. The
# indexes of each Debian release are in build/kernels/apt/RELEASE, taken
# from the archive that the host's own release comes from.

# shellcheck source=SCRIPTDIR/machines.sh
source "$(dirname "${BASH_SOURCE[0]}")/machines.sh"

# apt_config FILE LISTS ARCH...: an apt configuration of its own, for the
# Debian release whose indexes are in LISTS, that sees packages of the
# architectures ARCH alone, the first the native one.
apt_config() {
  local file=$1 lists=$2 arch
  shift 2
  {
    printf 'Dir::Etc::SourceList "%s/sources.list"; Dir::Etc::SourceParts "%s/none";\n' "$lists" "$lists"
    printf 'Dir::Etc::Preferences "%s/none/preferences"; Dir::Etc::PreferencesParts "%s/none";\n' "$lists" "$lists"
    printf 'Dir::State "%s"; Dir::State::Lists "%s/lists"; Dir::State::status "%s/status";\n' "$lists" "$lists" "$lists"
    printf 'Dir::Cache "%s.cache"; Debug::NoLocking "true"; APT::Sandbox::User "root";\n' "$file"
    printf 'APT::Install-Recommends "false";\n'
    printf 'APT::Architecture "%s";\nAPT::Architectures {' "$1"
    for arch in "$@"; do printf ' "%s";' "$arch"; done
    printf ' };\n'
  } >"$file"
  mkdir -p "$file.cache/archives/partial"
}

# update_indexes RELEASE ARCH...: the indexes of RELEASE for those
# architectures.
update_indexes() {
  local release=$1 lists=$top/apt/$1 codename=${release_codename[$1]} host_codename
  shift
  host_codename=${release_codename[$(this_release)]}
  mkdir -p "$lists/lists/partial" "$lists/none"
  : >"$lists/status"
  # shellcheck disable=SC2016 # apt's own fields
  apt-get indextargets --format '$(TARGET_OF) $(SITE) $(RELEASE) $(COMPONENT)' |
    awk -v host="$host_codename" '$1 == "deb" && $3 ~ "^" host "(-|$)" { print $2, $3, $4 }' | sort -u |
    while read -r site suite component; do
      printf 'deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s %s\n' \
        "$site" "$codename${suite#"$host_codename"}" "$component"
    done >"$lists/sources.list"
  [[ -s $lists/sources.list ]] || fail "the host's apt sources name no Debian archive of $host_codename"
  apt_config "$lists/apt.conf" "$lists" "$@"
  APT_CONFIG=$lists/apt.conf apt-get update -qq >"$lists/update.log" 2>&1 ||
    fail "apt-get update for Debian $release failed: see $lists/update.log"
}

# indexes_have RELEASE ARCH: whether RELEASE's indexes cover ARCH.
indexes_have() { grep -qs "\"$2\";" "$top/apt/$1/apt.conf"; }
