#!/usr/bin/env bash
# Builds the client, starts the stand-in engine with its demo world and opens the
# desktop client (or, without a display, serves the browser client). Ctrl+C stops all.
set -euo pipefail
KM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$KM_ROOT"
. tools/lib.sh

# Only what runs: the engine, and the desktop program when there is a display.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  tools/build.sh kestrel-engine kestrel-moor-new-client
else
  tools/build.sh kestrel-engine
fi

pids=()
cleanup() {
  trap - INT TERM EXIT
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup INT TERM EXIT

for port in 4400 4401; do
  if port_in_use "$port"; then
    echo "Port $port on 127.0.0.1 is already in use; stop whatever holds it (an earlier run?) and try again." >&2
    exit 1
  fi
done

data="${KESTREL_ENGINE_DATA:-$KM_ROOT/build/engine-data}"
mkdir -p "$data"
start_engine build/engine.log --telnet-port 4400 --api-port 4401 --data-dir "$data"
pids+=("$ENGINE_PID")
echo "Stand-in engine: telnet 127.0.0.1:4400, JSON interface ws://127.0.0.1:4401/api/v1/session (log: build/engine.log)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the desktop client. Close its window or press Ctrl+C to stop."
  build/native/shell/app/kestrel-moor-new-client &
  pids+=("$!")
  wait "$!" || true
else
  echo "No display found: serving the browser client."
  (cd web && exec ./node_modules/.bin/vite preview --host 127.0.0.1 --port 4173 --strictPort >"$KM_ROOT/build/web-preview.log" 2>&1) &
  pids+=("$!")
  for _ in $(seq 1 100); do port_in_use 4173 && break; sleep 0.1; done
  echo "Browser client: http://127.0.0.1:4173/  (Ctrl+C stops everything)"
  wait "${pids[-1]}" || true
fi
