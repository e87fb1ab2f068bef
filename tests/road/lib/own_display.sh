# Sourced by the scripts that need an X display of their own (the Linux road, the Wine checks).

# on_own_display LABEL LOG SCREEN CMD...: runs CMD on an Xvfb display of its own, SCREEN as
# Xvfb's "-screen 0" (for example 1024x900x24), Xvfb's output in LOG; returns CMD's status.
# Xvfb picks a free display itself (-displayfd), so two callers never race for one, and the
# display is asked for an answer before CMD starts. A display that never answers is started
# again, up to three times. CMD exiting with 75 says the display went away under it: CMD runs
# once more on a new display, with Xvfb's output shown.
on_own_display() {
  local label=$1 log=$2 screen=$3
  shift 3
  command -v Xvfb >/dev/null || { echo "$label: no Xvfb (scripts/install-deps)"; return 1; }
  command -v xdpyinfo >/dev/null || { echo "$label: no xdpyinfo (scripts/install-deps)"; return 1; }
  : >"$log"
  local runs=0 status
  while :; do
    own_display_start "$label" "$log" "$screen" || return 1
    runs=$((runs + 1))
    "$@"
    status=$?
    local alive="still running"
    kill -0 "$own_display_pid" 2>/dev/null || alive="ended"
    own_display_stop
    if [ "$status" -eq 75 ] && [ "$runs" -lt 2 ]; then
      echo "$label: the display went away under the run (Xvfb $alive); Xvfb said:"
      tail -20 "$log" | sed 's/^/  /'
      echo "$label: once more on a new display"
      continue
    fi
    [ "$status" -eq 75 ] && status=1
    return "$status"
  done
}

own_display_pid=
own_display_start() {
  local label=$1 log=$2 screen=$3 try fifo number
  for try in 1 2 3; do
    fifo=$(mktemp -u /tmp/kivo-display.XXXXXX)
    mkfifo -m 600 "$fifo" || return 1
    echo "--- Xvfb, start $try" >>"$log"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" >>"$log" 2>&1 &
    own_display_pid=$!
    number=$(timeout 15 sh -c 'head -1 <"$1"' _ "$fifo")
    rm -f "$fifo"
    if [ -n "$number" ]; then
      export DISPLAY=":$number"
      unset XAUTHORITY
      local _
      for _ in $(seq 50); do
        if xdpyinfo >/dev/null 2>&1; then
          export KIVO_XVFB_LOG=$log
          return 0
        fi
        kill -0 "$own_display_pid" 2>/dev/null || break
        sleep 0.2
      done
    fi
    echo "$label: Xvfb gave no display that answers (try $try)"
    own_display_stop
  done
  tail -20 "$log" | sed 's/^/  /'
  return 1
}

own_display_stop() {
  [ -n "$own_display_pid" ] || return 0
  kill "$own_display_pid" 2>/dev/null
  local _
  for _ in $(seq 30); do kill -0 "$own_display_pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$own_display_pid" 2>/dev/null
  wait "$own_display_pid" 2>/dev/null
  own_display_pid=
}
