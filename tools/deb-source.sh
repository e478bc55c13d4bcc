#!/usr/bin/env bash
# Unpacks the Debian source package that matches an installed library, for builds that
# need the library's source (the WebAssembly core compiles PCRE2 and Lua itself).
#   tools/deb-source.sh <source-package> <binary-package> <dest-dir>
# e.g. tools/deb-source.sh pcre2 libpcre2-dev build/deps/src/pcre2
#
# The version is the source version of the installed <binary-package> (its candidate
# when not installed), so the WebAssembly build compiles the same release as the native
# one links. apt fetches the source from Debian's archive through a private
# configuration under build/deps/apt/ (the system's apt configuration is left alone) and
# checks it against the archive's signed index; dpkg-source verifies it again and
# applies Debian's patches. Quiet and instant when <dest-dir> already holds that version
# (stamp file <dest-dir>/.deb-source); prints the apt/dpkg output only on failure.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [ $# -ne 3 ]; then
  echo "usage: $0 <source-package> <binary-package> <dest-dir>" >&2
  exit 2
fi
src_pkg="$1"
bin_pkg="$2"
dest="$(realpath -m "$3")"
deps="${KM_DEPS_DIR:-$root/build/deps}"
apt_dir="$deps/apt"

# The source version: the installed package's, else the candidate's (a binary package's
# Source field names the source version when it differs from its own).
version="$(dpkg-query -W -f='${source:Version}' "$bin_pkg" 2>/dev/null || true)"
if [ -z "$version" ]; then
  candidate="$(apt-cache policy "$bin_pkg" 2>/dev/null | awk '/Candidate:/ {print $2}')"
  if [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; then
    echo "deb-source: $bin_pkg is neither installed nor available" >&2
    exit 1
  fi
  version="$(apt-cache show "$bin_pkg=$candidate" 2>/dev/null |
    sed -n 's/^Source: [^ ]* (\(.*\))$/\1/p' | head -n1)"
  version="${version:-$candidate}"
fi

stamp="$dest/.deb-source"
want="$src_pkg $version"
if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$want" ]; then
  exit 0
fi
if [ -e "$dest" ] && [ ! -f "$stamp" ]; then
  echo "deb-source: $dest exists but was not unpacked by this script; not replacing it" >&2
  exit 1
fi

mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
  "$apt_dir/downloads/$src_pkg"
exec 9>"$apt_dir/.lock"
flock 9
# Another run may have unpacked it while this one waited for the lock.
if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$want" ]; then
  exit 0
fi

log="$apt_dir/last.log"
: >"$log"
fail() {
  echo "deb-source: $*" >&2
  cat "$log" >&2
  exit 1
}

cat >"$apt_dir/sources/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF

apt_opts=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$apt_dir/sources"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Get::List-Cleanup=0"
)
# As root apt downloads as the _apt user, who may not be able to write into the build
# tree; download as root straight away instead of warning about it.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o "APT::Sandbox::User=root")

updated=0
# fetch <version>: downloads that version's source files (kept for later runs).
fetch() {
  local dsc="$downloads/${src_pkg}_${1#*:}.dsc" # file names carry no epoch
  [ -f "$dsc" ] && return 0
  if ((!updated)); then
    apt-get "${apt_opts[@]}" -q update >>"$log" 2>&1 || fail "apt-get update failed"
    updated=1
  fi
  if (cd "$downloads" && apt-get "${apt_opts[@]}" -q source --download-only "$src_pkg=$1") >>"$log" 2>&1 &&
    [ -f "$dsc" ]; then
    return 0
  fi
  rm -f "$dsc" # a .dsc without its other files would look complete next time
  return 1
}

downloads="$apt_dir/downloads/$src_pkg"
used="$version"
if ! fetch "$version"; then
  # The archive may list a version whose files it cannot serve (some mirrors carry no
  # security sources). Then take the newest other Debian revision of the same upstream
  # release, so the code still matches the native library apart from Debian's patches.
  others=()
  for v in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$src_pkg" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u); do
    if [ "$v" != "$version" ] && [ "${v%-*}" = "${version%-*}" ]; then
      others+=("$v")
    fi
  done
  used=""
  while ((${#others[@]})); do
    newest=0
    for i in "${!others[@]}"; do
      if dpkg --compare-versions "${others[i]}" gt "${others[newest]}"; then newest=$i; fi
    done
    if fetch "${others[newest]}"; then
      used="${others[newest]}"
      break
    fi
    unset 'others[newest]'
    others=("${others[@]}")
  done
  [ -n "$used" ] || fail "cannot download the source of $src_pkg $version"
  echo "deb-source: $src_pkg $version is not downloadable; using $used (same upstream release)" >&2
fi
dsc="$downloads/${src_pkg}_${used#*:}.dsc"

rm -rf "$dest" "$dest.tmp"
mkdir -p "$(dirname "$dest")"
dpkg-source -x "$dsc" "$dest.tmp" >>"$log" 2>&1 || fail "dpkg-source -x $dsc failed"
echo "$want" >"$dest.tmp/.deb-source"
[ "$used" = "$version" ] || echo "unpacked: $src_pkg $used" >>"$dest.tmp/.deb-source"
mv "$dest.tmp" "$dest"
echo "unpacked $src_pkg $used"
