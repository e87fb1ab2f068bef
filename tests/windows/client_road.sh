#!/usr/bin/env bash
# The whole Windows client under Wine on a display, driven by real input against the dev backend
# on 127.0.0.1: the sign-in screen drawn, a sign-in by keyboard and mouse, the onboarding, the
# main shell with the backend's servers, a connect through Wine's service manager and the
# stand-in tunnel.dll, a disconnect, a second start that is already signed in, a second
# kivo.exe that hands over to the first, and the close button. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/display.sh"
on_display client_road "$wine" "$0" "$@"
. "$here/lib/wine_ui.sh"
. "$root/tests/road/lib/dev_backend.sh"

shots=${KIVO_WINE_SHOTS:-$build/wine-shots}
rm -rf "$shots"
mkdir -p "$shots"
fail() {
  echo "client_road: $*"
  [ -n "${backend_log:-}" ] && [ -f "$backend_log" ] && tail -5 "$backend_log"
  exit 1
}

backend_bin=
for candidate in "$root/build/linux/dev/kivo-dev-backend" "$root/build/linux/out/kivo-dev-backend"; do
  [ -x "$candidate" ] && { backend_bin=$candidate; break; }
done
[ -n "$backend_bin" ] || fail "the dev backend is not built (scripts/build)"
reference=$root/build/linux/gallery-wine
[ -x "$root/build/linux/tools/kivo-gallery" ] || fail "the gallery is not built (scripts/build)"

# The product folder as scripts/windows-check stages it: the shipped folder with the stand-in
# tunnel library beside kivo.exe.
exe="$build/out/kivo.exe"
[ -f "$build/out/tunnel.dll" ] || fail "no tunnel.dll beside kivo.exe (run through scripts/windows-check)"
backend_log=$(mktemp /tmp/kivo-backend.XXXXXX)
cleanup() {
  [ -n "${backend_pid:-}" ] && kill "$backend_pid" 2>/dev/null
  wine_quit_all
  rm -rf "$backend_log"
}
trap cleanup EXIT

dev_backend_start "$backend_bin" "$backend_log" || fail "the dev backend did not start"

requests() { curl -s "$url/dev/requests"; }
# wait_request PATH [QUERY-PART] [SECONDS]: the backend has seen a request to PATH.
wait_request() {
  local path=$1 part=${2:-} seconds=${3:-60}
  for _ in $(seq $((seconds * 4))); do
    if curl -s "$url/dev/requests?path=$path" | python3 -c '
import json, sys
part = sys.argv[1]
reqs = json.load(sys.stdin)["requests"]
sys.exit(0 if any(part in (r.get("query") or "") for r in reqs) else 1)' "$part"; then
      return 0
    fi
    sleep 0.25
  done
  return 1
}

# The Linux rendering of the same screens, to hold the Wine window against.
QT_QPA_PLATFORM=offscreen "$root/build/linux/tools/kivo-gallery" --out "$reference" \
  --only 'auth_sign_in' >/dev/null 2>&1 || fail "the gallery could not render the sign-in screen"
login_reference=$(ls "$reference"/auth_sign_in.png 2>/dev/null | head -1)
[ -n "$login_reference" ] || fail "no sign-in scene in the gallery"

echo "client_road: dev backend at $url"

# 1. The window opens with the sign-in screen drawn.
wine_start "$exe" || fail "kivo.exe did not open its window"
wine_wait_drawn "$shots/01-sign-in.png" || fail "the window stayed blank"
wine_client_fits_frame || fail "the client area is $(wine_client_size), not that of a 400x720 frame"
distance=$(wine_layout_distance "$shots/01-sign-in.png" "$login_reference")
wine_same_layout "$shots/01-sign-in.png" "$login_reference" ||
  fail "the sign-in screen does not match the Linux rendering (distance $distance)"
echo "client_road: ok   sign-in screen drawn in a $(wine_client_size) client area, as on Linux (distance $distance)"

# 2. Sign in by mouse and keyboard, pass the onboarding, see the main shell.
wine_click_at "$LOGIN_FIELD"
wine_type "active"
wine_click_at "$PASSWORD_FIELD"
wine_type "active123"
wine_click_at "$SIGN_IN_BUTTON"
wait_request /api/auth/login || fail "no sign-in request reached the backend"
sleep 2
wine_shot "$shots/02-onboarding.png"
# "Пропустить": release_new_user.sh walks the whole onboarding.
wine_click_at "$ONBOARDING_SKIP"
wait_request /api/auth/me || fail "no account request after the sign-in"
wait_request /api/awg/servers || fail "the main shell asked for no servers"
wait_request /api/awg/heartbeat "device_id=" || fail "the main shell sent no heartbeat"
sleep 2
wine_shot "$shots/03-main-shell.png"
echo "client_road: ok   signed in; onboarding passed; main shell with the servers"

# 3. Connect through Wine's service manager and the stand-in tunnel library, then disconnect.
data="$WINEPREFIX/drive_c/ProgramData/Kivo"
wine_click_at "$POWER_BUTTON"
sleep 2
wine_shot "$shots/04-priming.png"
wine_click_at "$PRIMING_CONTINUE"
wait_request /api/awg/me "platform=windows" || fail "no configuration request with platform=windows"
wait_request /api/awg/me "device_id=" 5 || fail "the configuration request carries no device id"
for _ in $(seq 120); do
  [ -f "$data/kivo.conf" ] && wine_service_running KivoTunnel && break
  sleep 0.5
done
[ -f "$data/kivo.conf" ] || fail "kivo.conf was not written"
grep -q '^MTU = 1280' "$data/kivo.conf" || fail "kivo.conf has no 'MTU = 1280'"
wine_service_running KivoTunnel || fail "the tunnel service is not running"
sleep 4
wine_shot "$shots/05-connected.png"
echo "client_road: ok   connected: configuration request, kivo.conf with MTU = 1280, service running"
wine_click_at "$POWER_BUTTON"
for _ in $(seq 120); do
  wine_service_exists KivoTunnel || break
  sleep 0.5
done
wine_service_exists KivoTunnel && fail "the tunnel service is still there after the disconnect"
echo "client_road: ok   disconnected: the service is gone"

# 4. The close button hides the window to the tray where Wine offers one, else closes it.
wine_close_button
sleep 3
if wine_process_alive; then
  wine_main_visible && fail "the close button neither hid nor closed the window"
  xdotool search --name '^Wine System Tray$' >/dev/null 2>&1 ||
    fail "the window hid although Wine shows no tray"
  echo "client_road: ok   the close button hid the window to Wine's system tray"
  # 5. A second kivo.exe brings the hidden first window forward and exits.
  timeout 60 "$wine" "$exe" >/dev/null 2>&1
  second=$?
  [ "$second" -eq 0 ] || fail "the second kivo.exe ended with $second"
  for _ in $(seq 40); do wine_main_visible && break; sleep 0.25; done
  wine_main_visible || fail "the second kivo.exe did not bring the first window forward"
  wine_process_alive || fail "the first kivo.exe ended"
  echo "client_road: ok   a second kivo.exe brought the first window forward and exited"
else
  echo "client_road: ok   the close button closed the window (this Wine offers no tray)"
  wine_start "$exe" || fail "kivo.exe did not open its window again"
  timeout 60 "$wine" "$exe" >/dev/null 2>&1 || fail "the second kivo.exe failed"
  wine_process_alive || fail "the first kivo.exe ended"
  echo "client_road: ok   a second kivo.exe handed over to the first and exited"
fi
wine_quit_all

# 6. Started again: the token sealed in protected storage is read back, no sign-in.
session=$(find "$WINEPREFIX/drive_c/users" -path '*com.kivo*' -name session.bin | head -1)
[ -n "$session" ] || fail "no protected session file was written"
prefs=$(dirname "$session")/preferences.json
grep -q 'app_session_token' "$prefs" 2>/dev/null && fail "the token stands in the preferences"
curl -s -X DELETE -H "X-Kivo-Dev: 1" "$url/dev/requests" >/dev/null
wine_start "$exe" || fail "kivo.exe did not open its window again"
wait_request /api/awg/servers || fail "the second start asked for no servers (not signed in)"
requests | grep -q '/api/auth/login' && fail "the second start signed in again"
sleep 2
wine_shot "$shots/06-restart.png"
wine_same_layout "$shots/06-restart.png" "$login_reference" &&
  fail "the second start shows the sign-in screen"
echo "client_road: ok   started again signed in, from the protected token"
echo "client_road: screenshots in $shots"
