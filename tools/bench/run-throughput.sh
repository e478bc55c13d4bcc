#!/usr/bin/env bash
# End-to-end throughput of the game text pipeline in headless Chromium: builds the web
# bundle when it is missing, starts the stream server on the client's configured game
# endpoint (127.0.0.1:4401), runs the driver with one window and then with four, and
# stops what it started. Prints figures only; never part of the tests.
#
#   tools/bench/run-throughput.sh [--mb N] [--mb4 N] [--timeout S] [--events]
#
#   --mb N       MiB of game text for the one-window run (default 20)
#   --mb4 N      MiB per window for the four-window run (default 13.6: about 200,000 lines)
#   --timeout S  seconds each run may take (default 1800)
#   --events     the stream also carries engine events (vitals, channel messages)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root"

mb=20
mb4=13.6
timeout=1800
events=()
while [ $# -gt 0 ]; do
  case "$1" in
    --mb) mb="$2"; shift 2 ;;
    --mb4) mb4="$2"; shift 2 ;;
    --timeout) timeout="$2"; shift 2 ;;
    --events) events=(--events); shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-throughput: unknown option $1" >&2; exit 2 ;;
  esac
done

port=4401
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "run-throughput: 127.0.0.1:$port is taken (the stand-in engine or the test suite may be running); stop it first." >&2
  exit 2
fi

# The benchmark serves web/dist; build it (under the shared build lock) only when missing.
if [ ! -f web/dist/index.html ]; then
  echo "== building the web bundle"
  if [ ! -f web/src/core/generated/kestrel-core.mjs ]; then
    flock /tmp/km-build.lock core/wasm/build.sh
  fi
  flock /tmp/km-build.lock bash -c 'cd web && npm run --silent build'
fi

log="$(mktemp -t km-stream-server.XXXXXX.log)"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

node tools/bench/stream-server.mjs --port "$port" --quiet "${events[@]}" >"$log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  grep -q '^listening on' "$log" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$log" >&2
    exit 2
  fi
  sleep 0.1
done
if ! grep -q '^listening on' "$log"; then
  echo "run-throughput: the stream server did not start:" >&2
  cat "$log" >&2
  exit 2
fi

echo "== machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
echo "== the browser alone: a bare page reading the same stream, $mb MiB"
node tools/bench/socket-ceiling.mjs --mb "$mb" || status=1
echo
echo "== one window, $mb MiB"
node tools/bench/throughput.mjs --mb "$mb" --windows 1 --timeout "$timeout" "${events[@]}" || status=1
echo
echo "== four windows, $mb4 MiB each"
node tools/bench/throughput.mjs --mb "$mb4" --windows 4 --timeout "$timeout" "${events[@]}" || status=1
exit $status
