#!/usr/bin/env bash
# Under Wine: a platform plugin planted in the folders that QT_PLUGIN_PATH and
# QT_QPA_PLATFORM_PLUGIN_PATH of the user's HKCU\Environment name (a standard user may write
# both, and every new process's environment is built from them) is not loaded by kivo.exe, which
# opens its window as usual. The plant is the test tree's marker library: loading it writes a
# file beside it, which rundll32 shows first. Wine drops QT_* variables of the Unix
# environment, hence the registry. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
exe="$build/out/kivo.exe"
marker="$build/tests/planted/kivo_planted_marker.dll"
for file in "$exe" "$marker"; do
  [ -f "$file" ] || { echo "planted_plugins: $file is missing"; exit 1; }
done

. "$(dirname "$0")/lib/display.sh"
on_display planted_plugins "$wine" "$0" "$@"

drive=${WINEPREFIX:?}/drive_c
plants="$drive/users/Public/kivo-planted"
rm -rf "$plants"
mkdir -p "$plants/platforms" "$plants/tls"
for folder in platforms tls; do cp "$marker" "$plants/$folder/qwindows.dll"; done
cp "$marker" "$plants/control.dll"

set_variables() {
  "$wine" reg "$@" 'HKCU\Environment' /v QT_PLUGIN_PATH /t REG_SZ /d 'C:\users\Public\kivo-planted' /f >/dev/null 2>&1
  "$wine" reg "$@" 'HKCU\Environment' /v QT_QPA_PLATFORM_PLUGIN_PATH /t REG_SZ /d 'C:\users\Public\kivo-planted\platforms' /f >/dev/null 2>&1
}
first=
cleanup() {
  [ -n "$first" ] && { "$wine" taskkill /f /im kivo.exe >/dev/null 2>&1; kill "$first" 2>/dev/null; }
  # The later checks share this prefix.
  "$wine" reg delete 'HKCU\Environment' /v QT_PLUGIN_PATH /f >/dev/null 2>&1
  "$wine" reg delete 'HKCU\Environment' /v QT_QPA_PLATFORM_PLUGIN_PATH /f >/dev/null 2>&1
  rm -rf "$plants"
}
trap cleanup EXIT
fail() { echo "planted_plugins: $*"; exit 1; }

"$wine" rundll32 'C:\users\Public\kivo-planted\control.dll,KivoPlantedMarker' >/dev/null 2>&1
[ -f "$plants/control.dll.loaded" ] || fail "the marker library wrote nothing when loaded"

set_variables add
"$wine" cmd /c 'echo %QT_PLUGIN_PATH%' 2>/dev/null | tr -d '\r' | grep -qx 'C:\\users\\Public\\kivo-planted' ||
  fail "a new process does not get QT_PLUGIN_PATH from HKCU\\Environment"

"$wine" "$exe" &
first=$!
shown=
for _ in $(seq 1 60); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"kivo": ("kivo.exe"'; then shown=1; break; fi
  kill -0 "$first" 2>/dev/null || break
  sleep 0.5
done
for folder in platforms tls; do
  [ -f "$plants/$folder/qwindows.dll.loaded" ] && fail "kivo.exe loaded the library planted in $folder"
done
[ -n "$shown" ] || fail "the window \"kivo\" did not appear"
echo "planted_plugins: ok"
