#!/usr/bin/env bash
# A new user's road through the client's real window on Linux: the development tree's client
# (build/linux/dev/kivo) on its own Xvfb display with the xcb platform, against the dev backend,
# with a fresh profile and data folder, driven by real mouse and keyboard input (xdotool):
# the first sign-in, the onboarding through "Далее" on every slide and drags back (one from a
# button, which presses nothing),
# "Разрешить уведомления", the main shell, a connect, another server picked while "Подключение…"
# shows and the tunnel up on that server, every tab scrolled to its end, a chat picture opened and
# closed with Escape, the settings scrolled to their end, the sign-out, and the window closed.
# Each step's screenshot is kept in <build>/road-shots. The client's own output fails the road on
# a Qt warning about painting, object lifetimes or widget state, and on a crash.
# Args: the build folder (build/linux by default).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/linux}" && pwd) || exit 1

# Its own display every time, of a fixed size, whatever display the caller has.
if [ -z "${KIVO_ROAD_ON_XVFB:-}" ]; then
  . "$here/lib/own_display.sh"
  export KIVO_ROAD_ON_XVFB=1
  on_own_display linux_road "$build/road-xvfb.log" 1024x900x24 bash "$0" "$build"
  exit $?
fi
client_bin=$build/dev/kivo
backend_bin=$build/dev/kivo-dev-backend
gallery_bin=$build/tools/kivo-gallery
shots=$build/road-shots
# One road at a time per build folder: a second waits for the first.
exec 9>"$build/road.lock"
flock 9
rm -rf "$shots"
mkdir -p "$shots/reference"
ref=$shots/reference
client_log=$shots/client.log
backend_log=$shots/backend.log
: >"$client_log"

ROAD_NAME=linux_road
ROAD_NOTIFICATIONS=allow
# Where the road clicks, x y in the 400 × 720 client area (measured on screenshots of the road).
ROAD_LOGIN_FIELD="200 301"
ROAD_PASSWORD_FIELD="200 369"
ROAD_SIGN_IN_BUTTON="200 437"
ROAD_NEXT_BUTTON="200 668"
ROAD_SLIDE_LEFT="80 400"
ROAD_SLIDE_RIGHT="320 400"
ROAD_ALLOW_NOTIFICATIONS="200 473"
ROAD_NOT_NOW="200 525"
ROAD_POWER_BUTTON="200 196"
ROAD_PRIMING_CONTINUE="285 447"
ROAD_SERVER_CARD="200 453"
# A point of the server sheet's panel, left of its rows (the page's background there before).
ROAD_SHEET_PANEL="8 600"
# The second row of the server sheet: the dev backend's server 2.
ROAD_SHEET_SECOND_SERVER="200 517"
ROAD_PICKED_SERVER_ID=2
ROAD_PICKED_SERVER_NAME="Германия — Франкфурт"
ROAD_TABS=("65 672" "155 672" "245 672" "335 672")
ROAD_SCROLL_POINT="200 400"
ROAD_SETTINGS_BUTTON="368 32"
# "Открыть чат" on the support tab scrolled to its end; in the chat, the send button and its
# colour (black under the picture viewer), the wheel's turns up to a picture and the picture,
# the back arrow.
ROAD_OPEN_CHAT="200 311"
ROAD_CHAT_SEND="354 688"
ROAD_CHAT_SEND_COLOUR=7C5CF6
ROAD_CHAT_TURNS_UP=2
ROAD_CHAT_PICTURE="160 235"
ROAD_BACK_ARROW="28 32"
# "Выйти из аккаунта" at the end of the scrolled settings, and "Выйти" in its question.
ROAD_SIGN_OUT_BUTTON="200 671"
ROAD_SIGN_OUT_CONFIRM="311 407"
ROAD_DOTS_Y=613
ROAD_DOTS_X0=162
ROAD_DOTS_X1=238
ROAD_TITLE_BOX="60 320 340 360"
# The same screen as the gallery renders it measures 0 here, with other data a few hundredths.
ROAD_SAME_SCREEN=0.03
# A dialog over a screen: its scrim darkens what the gallery's scene shows of the screen.
ROAD_SAME_DIALOG=0.08

work=$(mktemp -d /tmp/kivo-road.XXXXXX)
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run ProgramData=$work/programdata
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$ProgramData"
chmod 700 "$XDG_RUNTIME_DIR"
data=$ProgramData/Kivo
client_pid=
backend_pid=
WID=
. "$here/lib/new_user_road.sh"
. "$here/lib/dev_backend.sh"

stop_tunnel_service() {
  # Signing out leaves the tunnel up, as it should; the road's own service process ends here.
  local record=$data/services/KivoTunnel/pid pid
  [ -f "$record" ] || return 0
  pid=$(cut -d' ' -f1 "$record")
  if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$data/"; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
}
cleanup() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill "$client_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$client_pid" 2>/dev/null
  fi
  stop_tunnel_service
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# What the road asks of this platform.
road_requests() {
  curl -s "$url/dev/requests${1:+?path=$1}" | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    print(r["method"], r["path"], r.get("query") or "")'
}
road_dev_post() {
  curl -s -f -X POST -H 'X-Kivo-Dev: 1' -H 'Content-Type: application/json' "$url$1" -d "$2" >/dev/null
}
road_prefs_file() { find "$XDG_CONFIG_HOME" -name preferences.json 2>/dev/null | head -1; }
road_tunnel_running() { [ "$(cat "$data/services/KivoTunnel/state" 2>/dev/null)" = running ]; }
road_token_stored() { find "$HOME" -name session.bin | grep -q .; }
road_conf_file() { echo "$data/kivo.conf"; }

for bin in "$client_bin" "$backend_bin" "$gallery_bin"; do
  [ -x "$bin" ] || road_fail "$bin is not built (scripts/build)"
done
for tool in xdotool xwininfo import compare convert curl python3; do
  command -v "$tool" >/dev/null || road_fail "no $tool (scripts/install-deps)"
done

# The Linux renderings of the screens the road compares with.
for scene in 'auth_sign_in' 'settings_*'; do
  QT_QPA_PLATFORM=offscreen "$gallery_bin" --out "$ref" --only "$scene" >/dev/null 2>&1 ||
    road_fail "the gallery could not render $scene"
done

# ---- The client starts for a new user: the sign-in screen.
dev_backend_start "$backend_bin" "$backend_log" || road_fail "the dev backend did not start"
echo "linux_road: dev backend at $url; display $DISPLAY; profile $HOME"

begin "the client opens its window"
QT_QPA_PLATFORM=xcb "$client_bin" >"$client_log" 2>&1 &
client_pid=$!
find_window() {
  check_client
  WID=$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | head -1)
  [ -n "$WID" ]
}
wait_for 30 "the window did not open" find_window
size=$(xwininfo -id "$WID" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 400x720 ] || road_fail "the window is $size, not 400x720"
wait_for 20 "the window shows no sign-in screen" screen_is "$ROAD_SAME_SCREEN" "$ref/auth_sign_in.png" "$ref/settings_screen.png"
shot sign-in
ok "sign-in screen in a 400x720 window"

new_user_road

# ---- The window's close button ends the client (no tray on this display).
begin "close the window"
python3 "$road_lib/x11_close.py" "$WID" || road_fail "the close request could not be sent"
client_ended() { ! kill -0 "$client_pid" 2>/dev/null; }
road_poll 20 client_ended || road_fail "the client did not end after the close request"
wait "$client_pid"
status=$?
client_pid=
[ "$status" -eq 0 ] || road_fail "the client ended with exit status $status"
check_client
ok

echo "linux_road: passed; screenshots in $shots"
