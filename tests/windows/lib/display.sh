# Sourced by the checks in tests/windows that open windows under Wine.

# on_display LABEL WINE SCRIPT ARGS...: returns when there is a display; else runs SCRIPT ARGS
# on a display of its own (own_display.sh) and exits with its status. Wine can create windows
# only on a display, and a prefix whose desktop process started without one keeps refusing
# windows: the prefix's processes are let end first.
on_display() {
  local label=$1 wine=$2
  shift 2
  [ -n "${DISPLAY:-}" ] && return 0
  . "$(dirname "${BASH_SOURCE[0]}")/../../road/lib/own_display.sh"
  local server="${wine%64}server"
  [ -x "$server" ] || server=wineserver
  timeout 30 "$server" -w 2>/dev/null || "$server" -k 2>/dev/null || true
  on_own_display "$label" "${TMPDIR:-/tmp}/kivo-xvfb-$label.log" 1280x1024x24 bash "$@"
  exit $?
}
