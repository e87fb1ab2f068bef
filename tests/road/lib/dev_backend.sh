# Sourced by the roads that run the client against the dev backend on 127.0.0.1.

# dev_backend_start BIN LOG: starts the dev backend on a free port, its output in LOG; sets
# backend_pid and url and points the client's backend and connectivity check at it. Fails when
# it names no address within 10 s.
dev_backend_start() {
  "$1" --port 0 >"$2" 2>&1 &
  backend_pid=$!
  url=
  for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$2" | head -1)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || return 1
  export KIVO_BACKEND_CANDIDATES="$url" KIVO_CONNECTIVITY_CHECK_URLS="$url/generate_204"
}
