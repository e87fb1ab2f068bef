# Sourced by the checks that drive kivo.exe's window under Wine with real X input (xdotool) and
# look at it (ImageMagick). Expects $wine and a display. Positions are in the window's client
# area, 400 × 720 as on Linux, and name the controls of the screens the road passes.

im_convert=/usr/bin/convert
[ -x "$im_convert" ] || im_convert=convert

# Where the road clicks: x y in the client area. The host sizes its outer frame 400 × 720, which
# leaves Wine's default frame a 392 × 693 client area (positions measured on the sign-in screen,
# the onboarding, the home screen, the priming dialog and the update offer there).
LOGIN_FIELD=${LOGIN_FIELD:-"196 289"}
PASSWORD_FIELD=${PASSWORD_FIELD:-"196 357"}
SIGN_IN_BUTTON=${SIGN_IN_BUTTON:-"196 424"}
ONBOARDING_SKIP=${ONBOARDING_SKIP:-"328 28"}
POWER_BUTTON=${POWER_BUTTON:-"196 195"}
PRIMING_CONTINUE=${PRIMING_CONTINUE:-"278 434"}
# "Обновить" in the update offer with the fixture's release notes.
UPDATE_BUTTON=${UPDATE_BUTTON:-"288 422"}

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
  [ -n "$WINE_PID" ] && { wait "$WINE_PID"; } 2>/dev/null
  WINE_PID=
}

# Without a window manager Wine draws no frame: the X window is the client area.
wine_client_size() {
  local info
  info=$(xwininfo -id "$WID" 2>/dev/null)
  echo "$(awk '/Width:/ {print $2}' <<<"$info")x$(awk '/Height:/ {print $2}' <<<"$info")"
}
# The outer frame is 400 × 720: the client area is that less a frame's borders and caption.
wine_client_fits_frame() {
  local size w h
  size=$(wine_client_size)
  w=${size%x*}
  h=${size#*x}
  [ "$w" -ge 380 ] && [ "$w" -le 400 ] && [ "$h" -ge 660 ] && [ "$h" -le 720 ]
}

# wine_shot FILE: the client area as PNG.
wine_shot() { import -window "$WID" "$1" 2>/dev/null; }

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

# The layout distance of two pictures of a screen: both shrunk to 40 × 72 grey cells and compared
# (RMSE 0..1). Fonts draw a little differently on each system and the client areas differ a
# little (392 × 693 here, 400 × 720 on Linux): the same screen measures about 0.08, another
# screen about 0.2.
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
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < 0.12 else 1)' \
    "$(wine_layout_distance "$1" "$2")"
}

# wine_click_at "X Y": a left click at that point of the client area.
wine_click_at() {
  xdotool mousemove --window "$WID" ${1% *} ${1#* } click 1 2>/dev/null
  sleep 0.5
}

wine_type() {
  xdotool type --delay 60 -- "$1" 2>/dev/null
  sleep 0.3
}

# The close control as the caption's button sends it (no window manager draws the caption here):
# Alt+F4, the system menu's Close, which Windows turns into the same WM_CLOSE.
wine_close_button() { xdotool key alt+F4 2>/dev/null; }

# Services through Wine's own service manager tool.
wine_service_query() { "$wine" sc query "$1" 2>/dev/null | tr -d '\r'; }
wine_service_running() { wine_service_query "$1" | grep -q 'RUNNING'; }
wine_service_exists() { wine_service_query "$1" | grep -q 'STATE'; }
