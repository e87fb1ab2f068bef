#!/usr/bin/env bash
# Under Wine: a program started through a folder link (a Unix link, which Wine resolves in a
# handle's final path as Windows resolves a junction) that is re-pointed to another folder once
# the program holds its image keeps the folder it was started from: the module's data folder and
# the running image's path (which the service check compares) name the first folder, never the
# one the link leads to later. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
program="$build/tests/host_runner_win32_tests.exe"
[ -f "$program" ] || { echo "runner_image_path: $program is missing"; exit 1; }

base="$WINEPREFIX/drive_c/users/Public/kivo-image-path"
fail() { echo "runner_image_path: $*"; exit 1; }
cleanup() {
  [ -n "${child:-}" ] && kill "$child" 2>/dev/null
  rm -rf "$base"
}
trap cleanup EXIT
rm -rf "$base"
mkdir -p "$base/started" "$base/other"
cp "$program" "$base/started/kivo.exe"
cp "$program" "$base/other/kivo.exe"
ln -s started "$base/link"

win_path() { "$wine" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
started=$(win_path "$base/started")
"$wine" 'C:\users\Public\kivo-image-path\link\kivo.exe' --child image_path_after_repoint \
  "$(win_path "$base")\\held" "$(win_path "$base")\\go" "$(win_path "$base")\\paths.txt" \
  >/dev/null 2>&1 &
child=$!
for _ in $(seq 240); do
  [ -e "$base/held" ] && break
  kill -0 "$child" 2>/dev/null || fail "the program ended before it held its image"
  sleep 0.25
done
[ -e "$base/held" ] || fail "the program did not say it holds its image"
ln -sfn other "$base/link"
touch "$base/go"
wait "$child"
status=$?
child=
[ "$status" -eq 0 ] || fail "the program ended with $status"
paths=$(tr -d '\r' <"$base/paths.txt")
data=$(sed -n 's/^data=//p' <<<"$paths")
image=$(sed -n 's/^image=//p' <<<"$paths")
lower() { printf %s "$1" | tr '[:upper:]' '[:lower:]'; }
[ "$(lower "$data")" = "$(lower "$started\\data")" ] ||
  fail "the module's folder is $data, not $started\\data where the image was started"
[ "$(lower "$image")" = "$(lower "$started\\kivo.exe")" ] ||
  fail "the running image's path is $image, not $started\\kivo.exe"
echo "runner_image_path: ok   re-pointed after the start, the link changed neither the module's folder ($data) nor the image's path"
