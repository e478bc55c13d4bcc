# Shared helpers for the run and test scripts.

# start_engine <log file> <engine options...>: starts the stand-in engine in the
# background, waits for its listeners and sets ENGINE_PID.
start_engine() {
  local log="$1"; shift
  "$KM_ROOT/build/native/engine/kestrel-engine" "$@" >"$log" 2>&1 &
  ENGINE_PID=$!
  for _ in $(seq 1 100); do
    if grep -q '^api listening on' "$log" 2>/dev/null && grep -q '^telnet listening on' "$log" 2>/dev/null; then
      return 0
    fi
    if ! kill -0 "$ENGINE_PID" 2>/dev/null; then
      echo "The stand-in engine did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "The stand-in engine did not report its listeners in time:" >&2
  cat "$log" >&2
  return 1
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
