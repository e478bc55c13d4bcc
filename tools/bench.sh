#!/usr/bin/env bash
# Builds and runs the text pipeline benchmarks: natively (Google Benchmark) and inside
# WebAssembly (Node). Prints figures only; never part of the tests.
#   tools/bench.sh            both
#   tools/bench.sh native     only the native one
#   tools/bench.sh wasm       only the WebAssembly one
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
which="${1:-all}"

# Debian's emscripten needs its own Node modules when another Node is first on PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# The map benchmarks read the engine's generated 25,000-room world when it is there.
world_export() {
  if [ ! -f build/world-25k/world.json ]; then
    cmake --build build/native --target kestrel-engine >/dev/null
    build/native/engine/kestrel-engine --generate-world 400x25000 --write-export build/world-25k
  fi
}

if [ "$which" = all ] || [ "$which" = native ]; then
  tools/build.sh >/dev/null
  world_export
  cmake --build build/native --target text_pipeline_bench
  build/native/core/text_pipeline_bench
  cmake --build build/native --target autopilot_bench
  build/native/core/autopilot_bench
  cmake --build build/native --target layout_bench world_bench
  build/native/core/layout_bench
  build/native/core/world_bench
fi
if [ "$which" = all ] || [ "$which" = wasm ]; then
  core/wasm/build.sh >/dev/null
  [ -x build/native/engine/kestrel-engine ] && world_export
  cmake --build build/wasm --target kestrel_text_bench
  node core/wasm/bench.mjs
fi
