#!/usr/bin/env bash
# The installed release under Wine on a display, against the HTTPS fixture, as an administrator
# who starts kivo.exe by another path meets it:
# 1. the installer records its folder in HKLM\Software\Kivo;
# 2. a copy of the installation started from another folder signs in and asks for its
#    configuration, but its connect registers no service (the copy's path least of all), writes
#    no kivo.conf and logs the refusal in diag.log;
# 3. the installed kivo.exe started through a folder link to Program Files (a Unix link, which
#    Wine resolves in a handle's final path as Windows resolves a junction) connects, and the
#    tunnel service's command line names C:\Program Files\Kivo\kivo.exe, never the link's path.
# Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/display.sh"
on_display release_copy "$wine" "$0" "$@"
. "$here/lib/wine_ui.sh"
. "$here/lib/release.sh"

shots=${KIVO_WINE_SHOTS:-$build/wine-shots}/release-copy
rm -rf "$shots"
mkdir -p "$shots"
certs=$(mktemp -d /tmp/kivo-certs.XXXXXX)
copy="$WINEPREFIX/drive_c/users/Public/KivoCopy"
link="$WINEPREFIX/drive_c/users/Public/kivo-link"
fail() {
  echo "release_copy: $*"
  [ -f "$data_folder/diag.log" ] && tail -5 "$data_folder/diag.log" | tr -d '\r'
  exit 1
}
cleanup() {
  fixture_stop
  wine_quit_all
  [ -e "$program_files/uninstall.exe" ] && run_uninstaller /S
  rm -rf "$certs" "$copy" "$link" "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"*
}
trap cleanup EXIT

[ -f "$installer" ] || fail "no $installer (scripts/build-windows)"
fixture_backend_bin >/dev/null || fail "the dev backend is not built (scripts/build)"

# The tunnel service's command line as the service manager keeps it (Wine's sc has no qc);
# empty without the service.
service_command_line() { reg_value 'HKLM\System\CurrentControlSet\Services\KivoTunnel' ImagePath; }

# 1. Installed by an administrator; a user of this prefix who never ran the client.
wine_quit_all
clear_client_profile
run_installer "$installer" /S || fail "the installer ended with $?"
[ -f "$program_files/kivo.exe" ] || fail "nothing was installed"
recorded=$(reg_value "$state_key" InstallFolder)
[ "$recorded" = 'C:\Program Files\Kivo' ] || fail "the installer recorded '$recorded' as its folder"
echo "release_copy: ok   the installer recorded its folder, $recorded"
fixture_certs_make "$certs" || fail "the fixture's certificates could not be made"
trust_fixture_root || fail "the fixture's root could not be added to the machine root store"
fixture_start good || fail "the fixture did not start"

# 2. The copy: every file the installation has, in a folder of the user's.
rm -rf "$copy"
cp -r "$program_files" "$copy" || fail "the installation could not be copied"
rm -f "$data_folder/diag.log"
wine_start 'C:\users\Public\KivoCopy\kivo.exe' || fail "the copy did not open its window"
wine_wait_drawn "$shots/01-copy-started.png" || fail "the copy's window stayed blank"
wine_click_at "$LOGIN_FIELD"
wine_type "active"
wine_click_at "$PASSWORD_FIELD"
wine_type "active123"
wine_click_at "$SIGN_IN_BUTTON"
fixture_wait_request /api/auth/login || fail "the copy sent no sign-in"
# The onboarding after the sign-in, as the release road waits for it.
sleep 10
wine_click_at "$ONBOARDING_SKIP"
fixture_wait_request /api/awg/servers || fail "the copy's main shell asked for no servers"
sleep 2
wine_shot "$shots/02-copy-main-shell.png"
wine_click_at "$POWER_BUTTON"
sleep 2
wine_shot "$shots/03-copy-priming.png"
wine_click_at "$PRIMING_CONTINUE"
fixture_wait_request /api/awg/me "platform=windows" || fail "the copy asked for no configuration"
refusal='[mgr] connect: install folder refused: running image C:\users\Public\KivoCopy\kivo.exe is not the installed C:\Program Files\Kivo\kivo.exe'
for _ in $(seq 60); do
  grep -qiF "$refusal" "$data_folder/diag.log" 2>/dev/null && break
  sleep 0.5
done
grep -qiF "$refusal" "$data_folder/diag.log" 2>/dev/null || fail "the copy's connect was not refused"
sleep 2
wine_shot "$shots/04-copy-refused.png"
wine_service_exists KivoTunnel && fail "the copy registered the tunnel service: $(service_command_line)"
[ -e "$data_folder/kivo.conf" ] && fail "the copy wrote kivo.conf"
echo "release_copy: ok   a copy started from C:\\users\\Public\\KivoCopy registers no service and writes no kivo.conf"

# 3. The installed kivo.exe started by a path through a link, signed in from the first start.
wine_quit_all
fixture_curl /dev/requests -X DELETE -f >/dev/null || fail "the fixture's request log could not be cleared"
rm -f "$link"
ln -s "$WINEPREFIX/drive_c/Program Files" "$link"
wine_start 'C:\users\Public\kivo-link\Kivo\kivo.exe' || fail "kivo.exe did not open its window through the link"
fixture_wait_request /api/awg/servers || fail "the main shell asked for no servers"
sleep 2
wine_shot "$shots/05-linked-main-shell.png"
wine_click_at "$POWER_BUTTON"
sleep 2
wine_shot "$shots/06-linked-connecting.png"
for _ in $(seq 120); do
  [ -f "$data_folder/kivo.conf" ] && wine_service_running KivoTunnel && break
  sleep 0.5
done
wine_service_running KivoTunnel || fail "no tunnel through the installed kivo.exe"
command_line=$(service_command_line)
case $command_line in
  '"C:\Program Files\Kivo\kivo.exe" /tunnelservice '*) ;;
  *) fail "the tunnel service runs '$command_line'" ;;
esac
echo "release_copy: ok   started through a link to Program Files, the service runs $command_line"
