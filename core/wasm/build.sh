#!/usr/bin/env bash
# Builds the client core as a WebAssembly ES module for the web build:
# web/src/core/generated/kestrel-core.mjs + kestrel-core.wasm (+ its type declarations).
# Incremental; files in web/src/core/generated/ are replaced only when they changed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build/wasm"
out="$root/web/src/core/generated"

# Debian's emscripten needs its own Node modules when another Node is first on PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

if [ ! -f "$build/build.ninja" ]; then
  emcmake cmake -S "$root/core" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j2

mkdir -p "$out"
copy_if_changed() {
  if ! cmp -s "$1" "$2"; then
    cp "$1" "$2.tmp"
    mv "$2.tmp" "$2"
    echo "updated ${2#"$root/"}"
  fi
}
copy_if_changed "$build/wasm/kestrel-core.mjs" "$out/kestrel-core.mjs"
copy_if_changed "$build/wasm/kestrel-core.wasm" "$out/kestrel-core.wasm"
copy_if_changed "$root/core/wasm/kestrel-core.d.mts" "$out/kestrel-core.d.mts"
