#!/usr/bin/env bash
# The test release's installer (kivo-setup-test.exe) under Wine while another program holds a
# C:\ProgramData\Kivo that the installer did not make open without delete sharing (a process
# started in it: Windows and Wine keep a process's current folder so): the folder can be neither
# used nor moved aside. The silent install (/S) ends with exit code 3 and installs nothing; the
# update's install (/SILENT, whose Kivo window has already been closed) first says so in a
# message, then ends the same way.
# Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/lib/display.sh"
on_display release_held_data_folder "$wine" "$0" "$@"
. "$here/lib/release.sh"

shots=${KIVO_WINE_SHOTS:-$build/wine-shots}/release
mkdir -p "$shots"
holder=
fail() {
  echo "release_held_data_folder: $*"
  exit 1
}
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$holder" ] && wait "$holder" 2>/dev/null
  rm -rf "$data_folder" "$WINEPREFIX/drive_c/ProgramData/Kivo.moved-aside-"*
}
trap cleanup EXIT
[ -f "$installer" ] || fail "no $installer (scripts/build-windows)"
[ -e "$program_files/kivo.exe" ] && fail "Kivo is installed already; this check starts without it"

# The folder, made by someone else, and a program started in it that stays.
rm -rf "$data_folder"
mkdir -p "$data_folder"
(cd "$data_folder" && exec "$wine" 'C:\windows\system32\ping.exe' -n 600 127.0.0.1 >/dev/null 2>&1) &
holder=$!
for _ in $(seq 100); do
  grep -qi 'ping\.exe' "/proc/$holder/maps" 2>/dev/null && break
  sleep 0.1
done
grep -qi 'ping\.exe' "/proc/$holder/maps" 2>/dev/null || fail "the program holding the folder did not start"

# 1. The silent install.
run_installer "$installer" /S
status=$?
[ "$status" -eq 3 ] || fail "the silent install ended with $status, not 3"
[ -e "$program_files/kivo.exe" ] && fail "the silent install installed Kivo into the held folder's place"
[ -d "$data_folder" ] || fail "the held folder is gone"
echo "release_held_data_folder: ok   /S: exit code 3, nothing installed, the held folder left as it is"

# 2. The update's install: a message in a window of the installer, then the same end.
"$wine" "$installer" /SILENT /NOCANCEL >/dev/null 2>&1 &
setup=$!
message=
for _ in $(seq 240); do
  message=$(xdotool search --onlyvisible --name '^Установка Kivo$' 2>/dev/null | head -1)
  [ -n "$message" ] && break
  kill -0 "$setup" 2>/dev/null || break
  sleep 0.25
done
if [ -z "$message" ]; then
  kill "$setup" 2>/dev/null
  fail "the update's install ended without a word"
fi
sleep 1
import -window "$message" "$shots/held_data_folder_message.png" 2>/dev/null
xdotool key --window "$message" Return 2>/dev/null
for _ in $(seq 120); do
  kill -0 "$setup" 2>/dev/null || break
  sleep 0.25
done
if kill -0 "$setup" 2>/dev/null; then
  kill "$setup" 2>/dev/null
  fail "the update's install went on after its message"
fi
wait "$setup"
status=$?
[ "$status" -eq 3 ] || fail "the update's install ended with $status, not 3"
[ -e "$program_files/kivo.exe" ] && fail "the update's install installed Kivo"
echo "release_held_data_folder: ok   /SILENT: the message shown (wine-shots/release/held_data_folder_message.png), then exit code 3 and nothing installed"
