#!/usr/bin/env bash
# A new user's road on the installed release under Wine on a display, driven by real input,
# against the HTTPS fixture (the dev backend with TLS on the Linux side, at the address the
# release was built with): the release installed by an administrator for a user who never ran
# it; the sign-in screen; the road of tests/road/lib/new_user_road.sh (the first sign-in, the
# onboarding through "Далее" on every slide and drags back (one from a button, which presses
# nothing), "Не сейчас", the main shell,
# a connect with another server picked while "Подключение…" shows and the tunnel up on that
# server through Wine's service manager, every tab and the settings scrolled to their end, the
# sign-out); the close button; the uninstaller. kivo.exe's own output (Qt's messages on its
# standard error) fails the road on a warning about painting, object lifetimes or widget state,
# and so does a crash. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/display.sh"
on_display release_new_user "$wine" "$0" "$@"
. "$here/lib/wine_ui.sh"
. "$here/lib/release.sh"

# The screenshots outlive the staged folder windows-check removes: they go to the build folder
# its dev/ links to (build/windows/wine-shots/new-user).
kept=$build
[ -d "$build/dev" ] && kept=$(cd -P "$build/dev/.." && pwd)
shots=${KIVO_WINE_SHOTS:-$kept/wine-shots}/new-user
rm -rf "$shots"
mkdir -p "$shots/reference"
ref=$shots/reference
client_log=$shots/client.log
: >"$client_log"
work=$(mktemp -d /tmp/kivo-wine-road.XXXXXX)
certs=$work/certs
mkdir -p "$certs"

ROAD_NAME=release_new_user
ROAD_NOTIFICATIONS=later
# Where the road clicks, x y in the 392 × 693 client area Wine leaves a 400 × 720 frame
# (measured on screenshots of this road).
ROAD_LOGIN_FIELD=$LOGIN_FIELD
ROAD_PASSWORD_FIELD=$PASSWORD_FIELD
ROAD_SIGN_IN_BUTTON=$SIGN_IN_BUTTON
ROAD_NEXT_BUTTON="196 641"
ROAD_SLIDE_LEFT="80 390"
ROAD_SLIDE_RIGHT="312 390"
ROAD_ALLOW_NOTIFICATIONS="196 460"
ROAD_NOT_NOW="196 512"
ROAD_POWER_BUTTON=$POWER_BUTTON
# Below the label of "Продолжить", where the button shows its own colour.
ROAD_PRIMING_CONTINUE="278 447"
ROAD_SERVER_CARD="196 453"
# A point of the server sheet's panel, left of its rows (the page's background there before).
ROAD_SHEET_PANEL="8 580"
# The second row of the server sheet: the fixture's server 2.
ROAD_SHEET_SECOND_SERVER="196 490"
ROAD_PICKED_SERVER_ID=2
ROAD_PICKED_SERVER_NAME="Германия — Франкфурт"
ROAD_TABS=("64 645" "152 645" "240 645" "328 645")
ROAD_SCROLL_POINT="196 390"
ROAD_SETTINGS_BUTTON="360 32"
# "Выйти из аккаунта" at the end of the scrolled settings, and "Выйти" in its question.
ROAD_SIGN_OUT_BUTTON="196 644"
ROAD_SIGN_OUT_CONFIRM="303 394"
ROAD_DOTS_Y=586
ROAD_DOTS_X0=158
ROAD_DOTS_X1=234
ROAD_TITLE_BOX="60 320 332 360"
# Fonts draw a little differently here and the client area is smaller than the gallery's: the
# same screen measures 0.05 to 0.11 against the Linux rendering (the settings' end, scrolled in a
# shorter view, the most), another 0.13 or more; the nearest reference decides between them.
ROAD_SAME_SCREEN=0.14
ROAD_SAME_DIALOG=0.14
# Wine's own lines on the process's standard error: its debug channels (off here, but a crash
# report still prints) and its TLS library's notes.
ROAD_FOREIGN_OUTPUT='^([0-9a-f]{4}:)?(err|fixme|warn|trace):|^GnuTLS error:'
client_pid=
. "$root/tests/road/lib/new_user_road.sh"

# Qt writes its messages to the standard error when told so; Wine hands a new process the QT_*
# variables of the user's registry environment, not of the Unix one.
qt_stderr() {
  if [ "$1" = on ]; then
    "$wine" reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f >/dev/null 2>&1
  else
    "$wine" reg delete 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /f >/dev/null 2>&1
  fi
}
cleanup() {
  fixture_stop
  wine_quit_all
  qt_stderr off
  [ -e "$program_files/uninstall.exe" ] && run_uninstaller /S
  rm -rf "$work" "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"*
}
trap cleanup EXIT

# What the road asks of this platform.
road_requests() { fixture_requests "${1:-}"; }
road_dev_post() { fixture_curl "$1" -X POST -H 'Content-Type: application/json' -d "$2" -f >/dev/null; }
road_prefs_file() { client_profile_prefs; }
road_tunnel_running() { wine_service_running KivoTunnel; }
road_token_stored() {
  find "$WINEPREFIX/drive_c/users" -path '*com.kivo*' -name session.bin 2>/dev/null | grep -q .
}
road_conf_file() { echo "$data_folder/kivo.conf"; }

[ -f "$installer" ] || road_fail "no $installer (scripts/build-windows)"
fixture_backend_bin >/dev/null || road_fail "the dev backend is not built (scripts/build)"
gallery_bin=$root/build/linux/tools/kivo-gallery
[ -x "$gallery_bin" ] || road_fail "the gallery is not built (scripts/build)"
for scene in 'auth_sign_in' 'settings_*'; do
  QT_QPA_PLATFORM=offscreen "$gallery_bin" --out "$ref" --only "$scene" >/dev/null 2>&1 ||
    road_fail "the gallery could not render $scene"
done

# ---- A user of this prefix who never ran the client, and the release installed for all users.
begin "install the release"
wine_quit_all
clear_client_profile
run_installer "$installer" /S || road_fail "the installer ended with $?"
[ -f "$program_files/kivo.exe" ] || road_fail "nothing was installed"
fixture_certs_make "$certs" || road_fail "the fixture's certificates could not be made"
trust_fixture_root || road_fail "the fixture's root could not be added to the machine root store"
fixture_start good || road_fail "the fixture did not start"
# The release's address has a fixed port: the answer there must be this check's own fixture.
curl -s -f --cacert "$certs/root.pem" "$KIVO_FIXTURE_URL/api/health" >/dev/null ||
  road_fail "the fixture's good certificate does not verify against its root"
ok "release $(version_of_tree "$release") installed; the fixture at $KIVO_FIXTURE_URL"

begin "kivo.exe opens its window"
qt_stderr on || road_fail "QT_FORCE_STDERR_LOGGING could not be set"
WINE_LOG=$client_log wine_start 'C:\Program Files\Kivo\kivo.exe' ||
  road_fail "kivo.exe did not open its window"
client_pid=$WINE_PID
wine_wait_drawn "$work/drawn.png" || road_fail "the window stayed blank"
wine_client_fits_frame || road_fail "the client area is $(wine_client_size), not that of a 400x720 frame"
wait_for 20 "the window shows no sign-in screen" screen_is "$ROAD_SAME_SCREEN" "$ref/auth_sign_in.png" \
  "$ref/settings_screen.png"
shot sign-in
ok "sign-in screen in a $(wine_client_size) client area"

new_user_road

# ---- The close button: hidden to Wine's tray where it offers one, else closed.
begin "the close button"
wine_close_button
closed_or_hidden() { ! wine_process_alive || ! wine_main_visible; }
road_poll 15 closed_or_hidden || road_fail "the close button neither hid nor closed the window"
if wine_process_alive; then
  ok "the window hid to Wine's tray"
else
  wait "$client_pid"
  status=$?
  client_pid=
  [ "$status" -eq 0 ] || road_fail "kivo.exe ended with exit status $status"
  ok "kivo.exe closed (this Wine offers no tray)"
fi

# ---- The uninstaller: the tunnel the sign-out left up, kivo.exe and the files go.
begin "uninstall"
if [ -n "$client_pid" ]; then
  # The uninstaller closes the running kivo.exe: its end is expected from here on.
  check_client
  client_pid=
fi
run_uninstaller /S || road_fail "the uninstaller did not finish"
wine_service_exists KivoTunnel && road_fail "the tunnel service is still there"
[ -e "$program_files" ] && road_fail "C:\\Program Files\\Kivo is still there"
check_client
ok
echo "release_new_user: passed; screenshots in $shots"
