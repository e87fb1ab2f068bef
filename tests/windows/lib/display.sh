# Sourced by the checks in tests/windows that open windows under Wine.

# on_display LABEL WINE SCRIPT ARGS...: returns when there is a display; else starts SCRIPT ARGS
# over on Xvfb in place of this shell. Wine can create windows only on a display, and a prefix
# whose desktop process started without one keeps refusing windows: the prefix's processes are
# let end first.
on_display() {
  local label=$1 wine=$2
  shift 2
  [ -n "${DISPLAY:-}" ] && return 0
  command -v xvfb-run >/dev/null || { echo "$label: no display, no xvfb-run"; exit 1; }
  local server="${wine%64}server"
  [ -x "$server" ] || server=wineserver
  timeout 30 "$server" -w 2>/dev/null || "$server" -k 2>/dev/null || true
  exec xvfb-run -a bash "$@"
}
