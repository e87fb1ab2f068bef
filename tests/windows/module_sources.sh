#!/usr/bin/env bash
# The module's Qt-free Windows sources under Wine: the protection round trip, the version block
# read back from kivo.exe, and the user's files with links planted. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "module_sources: winepath failed"; exit 1; }
[ -f "$build/tests/app_win32_tests.exe" ] || { echo "module_sources: app_win32_tests.exe missing"; exit 1; }
# Unix links planted in the prefix: a folder link (Wine shows it as a reparse point by its name)
# and a file link (shown as a plain file).
planted="$WINEPREFIX/drive_c/kivo-planted"
rm -rf "$planted" "$planted-folder" "$planted-file"
mkdir -p "$planted"
printf "victim's own" >"$planted/victim.txt"
ln -s "$planted" "$planted-folder"
ln -s "$planted/victim.txt" "$planted-file"
out=$(KIVO_CHECK_EXE="$exe" KIVO_PLANTED_LINK='C:\kivo-planted-folder' \
  KIVO_PLANTED_FILE_LINK='C:\kivo-planted-file' KIVO_PLANTED_FILE='C:\kivo-planted\victim.txt' \
  "$wine" "$build/tests/app_win32_tests.exe" 2>&1)
status=$?
# A check that was skipped (the variable did not reach the test) counts as failed.
if [ "$status" -ne 0 ] || grep -q SKIPPED <<<"$out" || ! grep -q '^\[  PASSED  \] 10 tests' <<<"$out"; then
  echo "$out" | grep -v '^\[ \(RUN\|      OK\) ' | tail -40
  echo "module_sources: failed"
  exit 1
fi
