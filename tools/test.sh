#!/usr/bin/env bash
# Builds everything and runs every suite: CTest (core, engine, shell), Vitest,
# Playwright against the stand-in engine, and the desktop smoke test under Xvfb.
# Ends with one summary line; exits non-zero when any suite failed.
set -uo pipefail
KM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$KM_ROOT"
. tools/lib.sh

if ! tools/build.sh; then
  echo "Summary: build FAILED"
  exit 1
fi

results=()
failed=0
record() { # record <name> <status>
  if [ "$2" -eq 0 ]; then results+=("$1 ok"); else results+=("$1 FAILED"); failed=1; fi
}

tmp="$(mktemp -d)"
ENGINE_PID=""
cleanup() {
  [ -n "$ENGINE_PID" ] && kill "$ENGINE_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

echo "== layering (include and import directions, web/ formatting)"
layering_ok=0
tools/check-layering.sh || layering_ok=1
(cd web && npm run --silent format:check) || layering_ok=1
record layering "$layering_ok"

echo "== ctest"
ctest --test-dir build/native -j "${KM_JOBS:-2}" --output-on-failure --timeout 300
record ctest $?

echo "== fuzzers (${KM_FUZZ_SECONDS:-15} s each)"
fuzz_ok=0
if [ ! -f build/fuzz/build.ninja ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKM_FUZZ=ON -DKM_BENCH=OFF -DKM_BUILD_SHELL=OFF -DKM_BUILD_ENGINE=OFF >/dev/null || fuzz_ok=1
fi
fuzzers=(text_run_fuzz telnet_fuzz web_url_fuzz engine_message_fuzz)
if [ "$fuzz_ok" -eq 0 ] && cmake --build build/fuzz -j "${KM_JOBS:-2}" --target "${fuzzers[@]}" >/dev/null; then
  for f in "${fuzzers[@]}"; do
    if build/fuzz/core/fuzz/$f -max_total_time="${KM_FUZZ_SECONDS:-15}" -rss_limit_mb=2048 -print_final_stats=0 >"$tmp/$f.log" 2>&1; then
      echo "$f: $(grep -o 'Done [0-9]* runs.*' "$tmp/$f.log" | tail -1)"
    else
      echo "$f failed:"; tail -40 "$tmp/$f.log"; fuzz_ok=1
    fi
  done
else
  fuzz_ok=1
fi
record fuzz "$fuzz_ok"

echo "== wasm smoke check (the built module in Node)"
# Debian's emscripten needs its own Node modules; its loader predates Node's fetch.
NODE_PATH=/usr/share/nodejs node --no-experimental-fetch core/wasm/smoke.mjs
record wasm-smoke $?

echo "== vitest"
(cd web && npx --no-install vitest run)
record vitest $?

echo "== playwright (browser mode against the stand-in engine)"
if port_in_use 4401; then
  echo "Port 4401 is in use (a running engine?); the browser tests need it." >&2
  record playwright 1
elif start_engine "$tmp/engine-e2e.log" --telnet-port 0 --api-port 4401 --data-dir "$tmp/e2e-data" --seed 1 --password-hash-limits minimal --level-command --builders Keeperwren; then
  (cd web && npx --no-install playwright test)
  record playwright $?
  kill "$ENGINE_PID" 2>/dev/null; wait "$ENGINE_PID" 2>/dev/null; ENGINE_PID=""
else
  record playwright 1
fi

echo "== desktop smoke test (Xvfb, private keyring)"
# The keyring wrapper goes outside: it clears DISPLAY, and xvfb-run then sets its own.
shell/app/tests/with-private-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" node shell/tests/desktop-smoke.mjs \
  --shell build/native/shell/app/kestrel-moor-new-client \
  --engine build/native/engine/kestrel-engine \
  --screenshot build/desktop-smoke.png
record desktop $?

echo "== update end to end (a test build that takes plain http from a local update server, Xvfb)"
if (cd web && npx --no-install vite build --outDir ../build/update-e2e-dist --emptyOutDir >/dev/null) &&
  cmake -S . -B build/update-e2e -G Ninja -DKM_BUILD_ENGINE=OFF -DKM_UPDATE_ALLOW_PLAIN_HTTP=ON \
    -DKM_WEB_DIST="$PWD/build/update-e2e-dist" >/dev/null &&
  cmake --build build/update-e2e --target kestrel-moor-new-client -j "${KM_JOBS:-2}" >/dev/null; then
  xvfb-run -a node shell/tests/update-e2e.mjs --shell build/update-e2e/shell/app/kestrel-moor-new-client
  record update-e2e $?
else
  record update-e2e 1
fi

summary="$(IFS=,; echo "${results[*]}" | sed 's/,/, /g')"
if [ "$failed" -eq 0 ]; then
  echo "Summary: all suites passed ($summary)"
else
  echo "Summary: FAILED ($summary)"
fi
exit "$failed"
