# Sourced by the roads that drive the client's real window with real X input (xdotool) and look
# at it (ImageMagick): Linux (tests/road/linux_road.sh) and Wine (tests/windows/*_road.sh).
# Expects WID (the window) and road_fail (how a road reports a failed step).

road_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
road_pixels() { python3 "$road_lib/pixels.py" "$@"; }

# road_poll SECONDS COMMAND...: polls COMMAND every 0.2 s until it succeeds or the time is up.
road_poll() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  while :; do
    "$@" && return 0
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.2
  done
}

road_click() {
  xdotool mousemove --window "$WID" ${1% *} ${1#* } click 1 2>/dev/null
  sleep 0.3
}

road_type() {
  xdotool type --delay 40 -- "$1" 2>/dev/null
  sleep 0.2
}

# road_key KEY: a key pressed and released in the focused window (xdotool's key names).
road_key() {
  xdotool key -- "$1" 2>/dev/null
  sleep 0.3
}

# road_wheel_up "X Y" TURNS: the mouse wheel turned up over that point, three notches a turn.
road_wheel_up() {
  local turn
  xdotool mousemove --window "$WID" ${1% *} ${1#* } 2>/dev/null
  for turn in $(seq "$2"); do
    xdotool click --repeat 3 --delay 30 4 2>/dev/null
    sleep 0.3
  done
}

# road_drag "X1 Y" "X2 Y": a left-button drag in small steps, as a hand moves the mouse.
road_drag() {
  local x1=${1% *} y1=${1#* } x2=${2% *} y2=${2#* } i
  xdotool mousemove --window "$WID" "$x1" "$y1" mousedown 1 2>/dev/null
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$WID" $((x1 + (x2 - x1) * i / 8)) $((y1 + (y2 - y1) * i / 8)) 2>/dev/null
    sleep 0.03
  done
  xdotool mouseup 1 2>/dev/null
  sleep 0.3
}

# road_grab FILE: the window's client area as PNG. (import waits for ever on a window that went
# away with its process.)
road_grab() { timeout 10 import -window "$WID" "$1" 2>/dev/null; }

# road_changed A B: the two pictures differ in more than a few hundred pixels (a caret, a clock's
# digits or a spinner alone do not count).
road_changed() {
  local pixels
  pixels=$(compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | sed 's/[^0-9.e+].*//')
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 1500 else 1)' "${pixels:-0}"
}

# road_settle FILE [SECONDS]: waits until the window stops changing (animations over), then
# keeps its picture as FILE. A screen that keeps moving (a spinner) is taken as it is at the end.
road_settle() {
  local file=$1 seconds=${2:-5} previous
  previous=$(mktemp --suffix=.png)
  road_grab "$previous"
  local end=$((SECONDS + seconds))
  while :; do
    sleep 0.3
    road_grab "$file"
    road_changed "$previous" "$file" || break
    [ "$SECONDS" -ge "$end" ] && break
    cp "$file" "$previous"
  done
  rm -f "$previous"
}

# road_scroll_to_end "X Y" FILE: turns the mouse wheel over that point until the view stops
# moving; the end's picture is FILE. Fails when it never stops.
road_scroll_to_end() {
  local at=$1 file=$2 previous turns=0
  previous=$(mktemp --suffix=.png)
  road_grab "$previous"
  xdotool mousemove --window "$WID" ${at% *} ${at#* } 2>/dev/null
  while [ "$turns" -lt 40 ]; do
    xdotool click --repeat 3 --delay 30 5 2>/dev/null
    sleep 0.6
    road_grab "$file"
    if ! road_changed "$previous" "$file"; then
      rm -f "$previous"
      return 0
    fi
    cp "$file" "$previous"
    turns=$((turns + 1))
  done
  rm -f "$previous"
  return 1
}

# The layout distance of two pictures of a screen: both shrunk to 40 × 72 grey cells and compared
# (RMSE 0..1). The same screen with the same data measures 0 on Linux, other data a few hundredths;
# another screen about 0.1 or more.
road_distance() {
  local a b
  a=$(mktemp --suffix=.png)
  b=$(mktemp --suffix=.png)
  convert "$1" -colorspace Gray -resize '40x72!' "$a"
  convert "$2" -colorspace Gray -resize '40x72!' "$b"
  compare -metric RMSE "$a" "$b" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
  rm -f "$a" "$b"
}

# road_nearest SHOT LIMIT EXPECTED OTHER...: the shot is within LIMIT of the reference EXPECTED
# and nearer to it than to every other reference. Prints the distances.
road_nearest() {
  local shot=$1 limit=$2 expected=$3 best ok=0
  shift 3
  best=$(road_distance "$shot" "$expected")
  echo -n "$(basename "$expected" .png) $best"
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' \
    "$best" "$limit" || ok=1
  local other d
  for other in "$@"; do
    d=$(road_distance "$shot" "$other")
    echo -n ", $(basename "$other" .png) $d"
    python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' \
      "$best" "$d" || ok=1
  done
  echo
  return "$ok"
}

# road_page SHOT: the onboarding page the dots show (0..3), -1 when there are none.
road_page() { road_pixels dots "$1" "$ROAD_DOTS_Y" "$ROAD_DOTS_X0" "$ROAD_DOTS_X1" | cut -d' ' -f1; }

# road_title SHOT: the home screen's title by its colour: connecting (the accent violet),
# connected (green), disconnected (muted grey) or unknown.
road_title() {
  local box=$ROAD_TITLE_BOX
  local violet green grey
  violet=$(road_pixels count "$1" $box 9B7CFF 30)
  green=$(road_pixels count "$1" $box 34D399 30)
  grey=$(road_pixels count "$1" $box A0A0A0 40)
  if [ "$violet" -gt 300 ]; then echo connecting
  elif [ "$green" -gt 300 ]; then echo connected
  elif [ "$grey" -gt 300 ]; then echo disconnected
  else echo unknown
  fi
}
