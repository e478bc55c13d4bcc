#!/usr/bin/env bash
# Installs every system package and npm dependency the project needs.
# Idempotent and silent when everything is already present.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debs=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  dpkg-dev debian-archive-keyring # Debian sources for the WebAssembly build (tools/deb-source.sh)
  clang lld libclang-rt-14-dev
  emscripten binaryen
  nlohmann-json3-dev libpcre2-dev liblua5.4-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver libsecret-1-dev
  libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev zlib1g-dev
  libboost-dev libboost-system-dev
  xvfb xauth dbus-x11 dbus-daemon gnome-keyring
  chromium
)

missing=()
for p in "${debs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing system packages: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq >/dev/null
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Front-end packages: reinstall only when the lock file changed since the last install.
if [ -f "$root/web/package.json" ]; then
  stamp="$root/web/node_modules/.install-stamp"
  lock="$root/web/package-lock.json"
  if [ ! -f "$stamp" ] || { [ -f "$lock" ] && [ "$lock" -nt "$stamp" ]; } || [ "$root/web/package.json" -nt "$stamp" ]; then
    echo "Installing front-end packages"
    (cd "$root/web" && if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi) >/dev/null
    touch "$stamp"
  fi
fi
