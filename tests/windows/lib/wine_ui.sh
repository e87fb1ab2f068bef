# Sourced by the checks that drive kivo.exe's window under Wine with real X input (xdotool) and
# look at it (ImageMagick). Expects $wine and a display. Positions are in the window's client
# area, 400 × 720 as on Linux, and name the controls of the screens the road passes.

im_convert=/usr/bin/convert
[ -x "$im_convert" ] || im_convert=convert

# Where the road clicks: x y in the client area (the sign-in screen, the onboarding, the home
# screen and the priming dialog at 400 × 720).
LOGIN_FIELD=${LOGIN_FIELD:-"200 302"}
PASSWORD_FIELD=${PASSWORD_FIELD:-"200 370"}
SIGN_IN_BUTTON=${SIGN_IN_BUTTON:-"200 437"}
ONBOARDING_SKIP=${ONBOARDING_SKIP:-"336 28"}
POWER_BUTTON=${POWER_BUTTON:-"200 330"}
PRIMING_CONTINUE=${PRIMING_CONTINUE:-"286 447"}

WINE_PID=
WID=
wine_server() {
  local server="${wine%64}server"
  [ -x "$server" ] || server=wineserver
  echo "$server"
}

# wine_start EXE: starts it and waits for its visible top-level window (WID).
wine_start() {
  "$wine" "$1" >>"${WINE_LOG:-/dev/null}" 2>&1 &
  WINE_PID=$!
  WID=
  for _ in $(seq 240); do
    WID=$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | head -1)
    [ -n "$WID" ] && return 0
    kill -0 "$WINE_PID" 2>/dev/null || return 1
    sleep 0.25
  done
  return 1
}

wine_process_alive() { [ -n "$WINE_PID" ] && kill -0 "$WINE_PID" 2>/dev/null; }

wine_main_visible() {
  local id
  id=$(xdotool search --onlyvisible --name '^kivo$' 2>/dev/null | head -1)
  [ -n "$id" ] && WID=$id
}

wine_quit_all() {
  timeout 30 "$(wine_server)" -k 2>/dev/null || true
  [ -n "$WINE_PID" ] && wait "$WINE_PID" 2>/dev/null
  WINE_PID=
}

# The client area's origin inside the X window and its size. Wine draws the frame itself when no
# window manager does, so the client area sits below its caption.
wine_geometry() { xwininfo -id "$WID" 2>/dev/null; }
wine_window_size() {
  local info
  info=$(wine_geometry)
  echo "$(awk '/Width:/ {print $2}' <<<"$info")x$(awk '/Height:/ {print $2}' <<<"$info")"
}
# CLIENT_DX, CLIENT_DY: the client area's offset, found as the frame's width around 400 × 720.
wine_client_offset() {
  local size w h
  size=$(wine_window_size)
  w=${size%x*}
  h=${size#*x}
  CLIENT_DX=$(((w - 400) / 2))
  CLIENT_DY=$((h - 720 - CLIENT_DX))
  [ "$CLIENT_DY" -ge 0 ] || CLIENT_DY=0
}
wine_client_size() {
  local size
  size=$(wine_window_size)
  wine_client_offset
  echo "$((${size%x*} - 2 * CLIENT_DX))x$((${size#*x} - CLIENT_DY - CLIENT_DX))"
}
wine_client_size_is() { [ "$(wine_client_size)" = "$1x$2" ]; }

# wine_shot FILE: the client area as PNG.
wine_shot() {
  wine_client_offset
  import -window "$WID" "$1.full.png" 2>/dev/null || return 1
  "$im_convert" "$1.full.png" -crop "400x720+$CLIENT_DX+$CLIENT_DY" +repage "$1" 2>/dev/null
  local status=$?
  rm -f "$1.full.png"
  return $status
}

# The picture's spread of grey values: about 0 for a blank window.
wine_spread() { "$im_convert" "$1" -colorspace Gray -format '%[fx:standard_deviation]' info:; }

# wine_wait_drawn FILE: waits until the window shows more than one flat colour.
wine_wait_drawn() {
  for _ in $(seq 120); do
    if wine_shot "$1" && python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.02 else 1)' \
        "$(wine_spread "$1")"; then
      return 0
    fi
    sleep 0.5
  done
  return 1
}

# The layout distance of two pictures of the same screen: both shrunk to 40 × 72 grey cells and
# compared (RMSE 0..1). Fonts draw a little differently on each system; blocks, text lines and
# controls in other places make the distance large.
wine_layout_distance() {
  local a b
  a=$(mktemp --suffix=.png)
  b=$(mktemp --suffix=.png)
  "$im_convert" "$1" -colorspace Gray -resize '40x72!' "$a"
  "$im_convert" "$2" -colorspace Gray -resize '40x72!' "$b"
  compare -metric RMSE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
  rm -f "$a" "$b"
}
wine_same_layout() {
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 0.06 else 1)' \
    "$(wine_layout_distance "$1" "$2")"
}

# wine_click_at "X Y": a left click at that point of the client area.
wine_click_at() {
  local x=${1% *} y=${1#* }
  wine_client_offset
  xdotool windowfocus --sync "$WID" 2>/dev/null || xdotool windowfocus "$WID"
  xdotool mousemove --window "$WID" $((x + CLIENT_DX)) $((y + CLIENT_DY)) click 1
  sleep 0.5
}

wine_type() {
  xdotool windowfocus "$WID" 2>/dev/null
  xdotool type --delay 60 -- "$1"
  sleep 0.3
}

# The close control, as the caption's button sends it: Alt+F4 is the system menu's Close.
wine_close_button() {
  xdotool windowfocus "$WID" 2>/dev/null
  xdotool key --window "$WID" alt+F4
}

# Services through Wine's own service manager tool.
wine_service_query() { "$wine" sc query "$1" 2>/dev/null | tr -d '\r'; }
wine_service_running() { wine_service_query "$1" | grep -q 'RUNNING'; }
wine_service_exists() { wine_service_query "$1" | grep -q 'STATE'; }
