#!/usr/bin/env bash
# Builds everything incrementally: the WebAssembly core, the web client, then the
# native targets (core tests, engine, shell with the web build embedded).
#   tools/build.sh                  everything
#   tools/build.sh <target>...      the web client and only the named native targets
#                                   (e.g. kestrel-engine kestrel-moor-new-client)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${KM_JOBS:-2}"

"$root/tools/install-deps.sh"

step() { printf '== %s\n' "$*"; }

step "core (WebAssembly)"
"$root/core/wasm/build.sh"

step "web client"
stamp="web/dist/.build-stamp"
if [ ! -f "$stamp" ] || [ -n "$(find web/src web/public web/index.html web/vite.config.ts web/package.json config/app.json -newer "$stamp" -print -quit 2>/dev/null)" ]; then
  (cd web && npm run --silent build)
else
  echo "up to date"
fi

step "native"
if [ ! -f build/native/build.ninja ]; then
  cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/native -j "$jobs" ${1:+--target "$@"}
