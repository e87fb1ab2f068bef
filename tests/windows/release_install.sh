#!/usr/bin/env bash
# The test release's installer (kivo-setup-test.exe) under Wine as an administrator meets it,
# without a window: a silent install (the files in Program Files, the private data folder made by
# the installer while a folder of that name planted before is moved aside, the Start-menu entry,
# the entry "Kivo (test)" in "Apps and features" with the build's version), an install over the installed one while its tunnel
# service runs (the service stopped first, "/D=" ignored, the data folder kept), and the silent
# uninstall (the running service stopped and removed, the files, the entries and the data folder
# with kivo.conf gone). Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/wine_ui.sh"
. "$here/lib/release.sh"

fail() {
  echo "release_install: $*"
  exit 1
}
[ -f "$installer" ] || fail "no $installer (scripts/build-windows)"
version=$(version_of_tree "$release")
[ -n "$version" ] || fail "no version in $release/generated/kivo_version.h"
cleanup() {
  [ -e "$program_files/uninstall.exe" ] && run_uninstaller /S
  rm -rf "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"* "$WINEPREFIX/drive_c/elsewhere"
}
trap cleanup EXIT

# A folder of the data folder's name made before the installation, as any user may make one.
rm -rf "$data_folder" "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"*
mkdir -p "$data_folder"
echo planted >"$data_folder/kivo.conf"

# 1. The silent install.
run_installer "$installer" /S || fail "the installer ended with $?"
for file in kivo.exe data/app.dll tunnel.dll uninstall.exe Qt6Core.dll Qt6Network.dll \
  platforms/qwindows.dll tls/qschannelbackend.dll; do
  [ -f "$program_files/$file" ] || fail "no $file in Program Files\\Kivo"
done
[ -z "$(find "$program_files" -name 'kivo-dev-backend*' -o -name '*_tests.exe' | head -1)" ] ||
  fail "a development tool was installed"
block=$(version_block_of "$program_files/kivo.exe")
built="${version%.*}+${version##*.}"
[ "$block" = "$built" ] || fail "kivo.exe's version block names '$block', not the build's $built"
echo "release_install: ok   the files are in C:\\Program Files\\Kivo; kivo.exe's version block names $block"

[ -d "$data_folder" ] || fail "the installer made no data folder"
[ -e "$data_folder/kivo.conf" ] && fail "the planted data folder was taken over"
aside=$(ls -d "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"* 2>/dev/null | head -1)
[ -n "$aside" ] && grep -q planted "$aside/kivo.conf" 2>/dev/null ||
  fail "the planted data folder was not moved aside"
[ -n "$(reg_value "$state_key" DataFolderId)" ] || fail "the installer kept no record of its data folder"
echo "release_install: ok   a new data folder; the one planted before it is at $(basename "$aside")"
echo "release_install: (its access list, SYSTEM and Administrators only, is not shown: Wine keeps none)"

[ -f "$start_menu_entry" ] || fail "no Start-menu entry"
[ "$(reg_value "$uninstall_key" DisplayName)" = "Kivo (test)" ] || fail "no uninstall entry of the test release"
shown=$(reg_value "$uninstall_key" DisplayVersion)
[ "$shown" = "$version" ] || fail "the uninstall entry shows version '$shown', not $version"
reg_value "$uninstall_key" UninstallString | grep -qF 'C:\Program Files\Kivo\uninstall.exe' ||
  fail "the uninstall entry names no uninstaller"
echo "release_install: ok   Start-menu entry; \"Apps and features\" entry Kivo $shown"

# register_tunnel_service [start]: KivoTunnel as a connect registers it, started when asked
# (kivo.exe's service mode with the installed tunnel library; a fresh prefix may keep the
# service database locked for a while).
register_tunnel_service() {
  # Private as connect writes it (Wine reads the list from the file's mode): the service refuses
  # any other.
  rm -f "$data_folder/kivo.conf"
  (umask 077 && printf '[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = p\n' >"$data_folder/kivo.conf")
  "$wine" sc create KivoTunnel binpath= '"C:\Program Files\Kivo\kivo.exe" /tunnelservice "C:\ProgramData\Kivo\kivo.conf" kivo' \
    >/dev/null 2>&1
  wine_service_exists KivoTunnel || fail "the service could not be registered for the check"
  [ "${1:-}" = start ] || return 0
  for _ in $(seq 60); do
    "$wine" sc start KivoTunnel >/dev/null 2>&1
    for _ in $(seq 10); do
      wine_service_running KivoTunnel && return 0
      sleep 0.5
    done
  done
  fail "the tunnel service did not start for the check"
}

# 2. Installed again over the installation while the tunnel service runs, with another folder
# asked for: the service is stopped first, the folder is fixed, and the data folder (the
# installer's own) stays with what it holds.
register_tunnel_service start
echo kept >"$data_folder/diag.log"
run_installer "$installer" /S '/D=C:\elsewhere' || fail "the second install ended with $?"
wine_service_exists KivoTunnel && fail "the tunnel service was not stopped and removed first"
[ -e "$WINEPREFIX/drive_c/elsewhere" ] && fail "the installer took the folder from /D="
[ -f "$program_files/kivo.exe" ] || fail "the second install left no kivo.exe"
grep -q kept "$data_folder/diag.log" 2>/dev/null || fail "the second install replaced the data folder"
[ "$(ls -d "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"* | wc -l)" -eq 1 ] ||
  fail "the second install moved its own data folder aside"
echo "release_install: ok   installed again in place over a running tunnel service: the service stopped first, /D= ignored, the data folder kept"

# 3. The silent uninstall, with the tunnel service running and kivo.conf written.
register_tunnel_service start
run_uninstaller /S || fail "the uninstaller did not finish"
wine_service_exists KivoTunnel && fail "the tunnel service is still registered"
[ -e "$program_files" ] && fail "C:\\Program Files\\Kivo is still there: $(find "$program_files" | head -5)"
[ -e "$data_folder/kivo.conf" ] && fail "kivo.conf is still there"
[ -e "$data_folder" ] && fail "the data folder is still there"
[ -e "$start_menu_entry" ] && fail "the Start-menu entry is still there"
reg_key_exists "$uninstall_key" && fail "the uninstall entry is still there"
reg_key_exists "$state_key" && fail "the installer's record is still there"
echo "release_install: ok   uninstalled: service, files, kivo.conf, data folder and entries gone"
