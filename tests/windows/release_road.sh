#!/usr/bin/env bash
# The installed release under Wine on a display, as a Windows user meets it, against the HTTPS
# fixture (the dev backend with TLS on the Linux side, at the address the release was built
# with) over Qt's Schannel backend, the fixture's root in the machine's root store:
# 1. a certificate from an unknown root, an expired one and one for another host name are each
#    refused at sign-in with the text of an unreachable server, and no request reaches the
#    fixture;
# 2. sign-in, the servers, the configuration fetch, connect and disconnect;
# 3. an update whose installer differs from the signed manifest's checksum is refused with the
#    checksum message and never started;
# 4. the update from build N to N+1: the download over HTTPS, the installer started with
#    "/SILENT" "/NOCANCEL" from its private folder, which is also its TEMP, TMP, working folder
#    and the folder of its plug-ins, without a variable planted in the client's environment
#    (the test installer records what it sees), N+1 installed in place and started, still
#    signed in;
# 5. the uninstaller while connected: the tunnel service gone, kivo.exe closed, the files and
#    kivo.conf gone.
# Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/display.sh"
on_display release_road "$wine" "$0" "$@"
. "$here/lib/wine_ui.sh"
. "$here/lib/release.sh"

shots=${KIVO_WINE_SHOTS:-$build/wine-shots}/release
rm -rf "$shots"
mkdir -p "$shots"
certs=$(mktemp -d /tmp/kivo-certs.XXXXXX)
fail() {
  echo "release_road: $*"
  [ -n "${fixture_log:-}" ] && [ -f "$fixture_log" ] && tail -5 "$fixture_log"
  exit 1
}
cleanup() {
  fixture_stop
  wine_quit_all
  [ -e "$program_files/uninstall.exe" ] && run_uninstaller /S
  rm -rf "$certs" "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"*
}
trap cleanup EXIT

[ -f "$installer" ] || fail "no $installer (scripts/build-windows)"
[ -f "$next_installer" ] || fail "no $next_installer (scripts/build-windows)"
fixture_backend_bin >/dev/null || fail "the dev backend is not built (scripts/build)"
version=$(version_of_tree "$release")
next_version=$(sed -n 's/.*KIVO_VERSION_DOTTED "\(.*\)"/\1/p' "$release/next/kivo_version.h" 2>/dev/null)
next_build=${next_version##*.}
[ -n "$next_build" ] || fail "no version beside $next_installer"
exe='C:\Program Files\Kivo\kivo.exe'
# Where the fixture serves the offered installer (the dev backend's --offer).
download_path="/downloads/kivo-setup-${next_version%.*}.exe"
# The Linux rendering of the sign-in screen, to hold the Wine window against.
reference=$root/build/linux/gallery-wine
QT_QPA_PLATFORM=offscreen "$root/build/linux/tools/kivo-gallery" --out "$reference" \
  --only 'auth_sign_in' >/dev/null 2>&1 || fail "the gallery could not render the sign-in screen"
login_reference="$reference/auth_sign_in.png"
[ -f "$login_reference" ] || fail "no sign-in scene in the gallery"

# A user of this prefix who never ran the client, and the release installed by an administrator.
wine_quit_all
clear_client_profile
run_installer "$installer" /S || fail "the installer ended with $?"
[ -f "$program_files/kivo.exe" ] || fail "nothing was installed"
fixture_certs_make "$certs" || fail "the fixture's certificates could not be made"
trust_fixture_root || fail "the fixture's root could not be added to the machine root store"
echo "release_road: release $version installed; the fixture's root is trusted by the machine"

# sign_in_attempt SHOT: a fresh start of the installed client, a sign-in typed and sent, the
# window taken SHOT seconds later.
sign_in_attempt() {
  wine_quit_all
  wine_start "$exe" || fail "kivo.exe did not open its window"
  wine_wait_drawn "$1.before.png" || fail "the window stayed blank"
  wine_click_at "$LOGIN_FIELD"
  wine_type "active"
  wine_click_at "$PASSWORD_FIELD"
  wine_type "active123"
  wine_click_at "$SIGN_IN_BUTTON"
  # The caret blinks in the field: out of it, so two pictures of one state compare equal.
  xdotool mousemove --window "$WID" 5 5 2>/dev/null
  sleep 12
  wine_shot "$1"
}
# The difference of two pictures of the window (RMSE 0..1).
picture_distance() { compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }
below() { python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)' "$1" "$2"; }

# 1. What an unreachable server shows, then each refused certificate.
sign_in_attempt "$shots/01-unreachable.png"
wine_same_layout "$shots/01-unreachable.png.before.png" "$login_reference" ||
  fail "the window does not show the sign-in screen"
for cert in unknown_root expired other_host; do
  fixture_start "$cert" || fail "the fixture did not start with the $cert certificate"
  sign_in_attempt "$shots/02-$cert.png"
  distance=$(picture_distance "$shots/01-unreachable.png" "$shots/02-$cert.png")
  below "$distance" 0.01 ||
    fail "with the $cert certificate the sign-in does not show what an unreachable server shows (distance $distance)"
  sent=$(fixture_requests) || fail "the fixture with the $cert certificate stopped answering"
  [ -z "$sent" ] || fail "with the $cert certificate requests reached the fixture: $sent"
  echo "release_road: ok   $cert certificate refused: the unreachable server's text, nothing sent"
done

# 2. The road with the good certificate: one fixture from here on (its sessions live in it).
fixture_start good --offer "$next_installer" "${next_version%.*}" "$next_build" ||
  fail "the fixture did not start"
curl -s --cacert "$certs/root.pem" "$KIVO_FIXTURE_URL/api/health" >/dev/null ||
  fail "the fixture's good certificate does not verify against its root"
sign_in_attempt "$shots/03-signed-in.png"
fixture_wait_request /api/auth/login || fail "no sign-in request reached the fixture"
# "Пропустить": release_new_user.sh walks the whole onboarding.
wine_click_at "$ONBOARDING_SKIP"
fixture_wait_request /api/auth/me || fail "no account request after the sign-in"
fixture_wait_request /api/awg/servers || fail "the main shell asked for no servers"
sleep 2
wine_shot "$shots/04-main-shell.png"
echo "release_road: ok   signed in over HTTPS; the servers"

# connect_tunnel / disconnect_tunnel: the power button, through the priming dialog the first time.
connect_tunnel() {
  wine_click_at "$POWER_BUTTON"
  sleep 2
  [ "${1:-}" = first ] && wine_click_at "$PRIMING_CONTINUE"
  fixture_wait_request /api/awg/me "platform=windows" || fail "no configuration request"
  for _ in $(seq 120); do
    [ -f "$data_folder/kivo.conf" ] && wine_service_running KivoTunnel && return 0
    sleep 0.5
  done
  fail "no tunnel: kivo.conf $( [ -f "$data_folder/kivo.conf" ] && echo written || echo missing)"
}
connect_tunnel first
echo "release_road: ok   connected: the configuration over HTTPS, kivo.conf, the service running"
# A press that Wine lost (the tunnel still running half a minute later) is pressed once more.
for press in 1 2; do
  wine_click_at "$POWER_BUTTON"
  for _ in $(seq 60); do
    wine_service_exists KivoTunnel || break
    sleep 0.5
  done
  wine_service_running KivoTunnel || break
done
wine_service_running KivoTunnel && fail "the tunnel service still runs after the disconnect"
if wine_service_exists KivoTunnel; then
  echo "release_road: ok   disconnected (the service stopped; the manager had not removed it yet)"
else
  echo "release_road: ok   disconnected"
fi

# offer_update SHOT: a fresh start, signed in, the update offered, the offer taken as SHOT and
# its "Обновить" pressed.
offer_update() {
  wine_quit_all
  fixture_curl /dev/requests -X DELETE -f >/dev/null || fail "the fixture's request log could not be cleared"
  wine_start "$exe" || fail "kivo.exe did not open its window"
  fixture_wait_request /api/app/windows-latest || fail "the client did not look for an update"
  sleep 3
  wine_shot "$1"
  wine_click_at "$UPDATE_BUTTON"
}

# 3. The tampered installer. A retry finds the previous attempt's update installer, which the
# update it ran could not delete while it ran; only what this download leaves counts.
find "$WINEPREFIX/drive_c/windows/temp" -name "kivo-$next_build.exe*" -exec rm -rf {} + 2>/dev/null
fixture_switches '{"update_available": true, "update_tampered": true}' ||
  fail "the fixture did not take the update switches"
offer_update "$shots/05-offer-tampered.png"
fixture_wait_request "$download_path" || fail "the tampered installer was not downloaded"
prefs=$(client_profile_prefs)
for _ in $(seq 60); do
  grep -q 'Контрольная сумма обновления не совпала — файл повреждён или подменён.' "$prefs" 2>/dev/null && break
  sleep 0.5
done
grep -q 'Контрольная сумма обновления не совпала — файл повреждён или подменён.' "$prefs" 2>/dev/null ||
  fail "the tampered installer was not refused with the checksum message"
sleep 2
wine_shot "$shots/06-tampered-refused.png"
wine_process_alive || fail "kivo.exe ended after the tampered download"
[ "$(reg_value "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the tampered installer ran"
find "$WINEPREFIX/drive_c/windows/temp" -name "kivo-$next_build.exe*" 2>/dev/null | grep -q . &&
  fail "the tampered installer was left in the temporary folder"
echo "release_road: ok   the tampered installer refused with the checksum message, never started"

# 4. The update from N to N+1, the client started with a compatibility layer in its environment
# that must not reach the elevated installer.
fixture_switches '{"update_tampered": false}' || fail "the fixture did not take the update switch"
installer_record="$WINEPREFIX/drive_c/windows/temp/kivo-test-installer-start.txt"
rm -f "$installer_record"
export __COMPAT_LAYER=HighDpiAware
offer_update "$shots/07-offer.png"
unset __COMPAT_LAYER
fixture_wait_request "$download_path" || fail "the installer was not downloaded"
for _ in $(seq 240); do
  [ "$(reg_value "$uninstall_key" DisplayVersion)" = "$next_version" ] && break
  sleep 0.5
done
shown=$(reg_value "$uninstall_key" DisplayVersion)
[ "$shown" = "$next_version" ] || fail "after the update the installed version is $shown, not $next_version"
[ -f "$installer_record" ] || fail "the update's installer recorded no start"
# record NAME: a value of the installer's record, a folder without its last backslash.
record() {
  tr -d '\r' <"$installer_record" | sed -n "s/^$1=//p" | sed 's/\\$//'
}
private=$(record exe | sed 's/\\[^\\]*$//')
case $(basename "$(record exe | tr '\\' /)") in
  "kivo-$next_build.exe") ;;
  *) fail "the installer that ran is $(record exe), not the update's kivo-$next_build.exe" ;;
esac
same_folder() { [ "$(printf %s "$1" | tr '[:upper:]' '[:lower:]')" = "$(printf %s "$2" | tr '[:upper:]' '[:lower:]')" ]; }
for name in cwd TEMP TMP; do
  same_folder "$(record "$name")" "$private" ||
    fail "the installer's $name is $(record "$name"), not its private folder $private"
done
case $(record plugins | tr '[:upper:]' '[:lower:]') in
  "$(printf %s "$private" | tr '[:upper:]' '[:lower:]')\\"*) ;;
  *) fail "the installer unpacked its plug-ins into $(record plugins), outside $private" ;;
esac
[ -z "$(record __COMPAT_LAYER)" ] ||
  fail "the client's __COMPAT_LAYER=$(record __COMPAT_LAYER) reached the elevated installer"
echo "release_road: ok   the installer ran from $private, its TEMP, TMP, working folder and plug-ins' folder, without the client's __COMPAT_LAYER"
fixture_wait_request /api/awg/heartbeat "app_build=$next_build" 120 ||
  fail "build $next_build did not start signed in"
fixture_requests /api/auth/login | grep -q . && fail "the new build signed in again"
for _ in $(seq 40); do wine_main_visible && break; sleep 0.25; done
wine_main_visible || fail "the new build shows no window"
sleep 2
wine_shot "$shots/08-updated.png"
echo "release_road: ok   updated in place to $next_version with \"/SILENT\" \"/NOCANCEL\"; started signed in"

# 5. Uninstalled while connected.
connect_tunnel
run_uninstaller /S || fail "the uninstaller did not finish"
wine_service_exists KivoTunnel && fail "the tunnel service is still there"
# Wine takes a moment to drop a terminated process's X window.
for _ in $(seq 40); do wine_main_visible || break; sleep 0.25; done
timeout 10 import -window root "$shots/09-uninstalled.png" 2>/dev/null
wine_main_visible && fail "kivo.exe still shows its window"
[ -e "$program_files" ] && fail "C:\\Program Files\\Kivo is still there"
[ -e "$data_folder/kivo.conf" ] && fail "kivo.conf is still there"
echo "release_road: ok   uninstalled while connected: service, kivo.exe, files and kivo.conf gone"
echo "release_road: screenshots in $shots"
