#!/usr/bin/env bash
# Under Wine: kivo.exe opens its window "kivo", a second kivo.exe exits 0 while the first keeps
# running; the module holds the close back (the window goes to the tray, see client_road.sh), so a
# forced end stops the first. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
exe="$build/out/kivo.exe"
[ -f "$exe" ] || { echo "runner_second_instance: $exe is missing"; exit 1; }

. "$(dirname "$0")/lib/display.sh"
on_display runner_second_instance "$wine" "$0" "$@"

fail() { echo "runner_second_instance: $*"; [ -n "${first:-}" ] && kill "$first" 2>/dev/null; exit 1; }

"$wine" "$exe" &
first=$!

# The window shows on the engine's first frame; poll for it rather than sleeping a fixed time.
shown=
for _ in $(seq 1 60); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"kivo": ("kivo.exe"'; then shown=1; break; fi
  kill -0 "$first" 2>/dev/null || fail "the first instance ended early"
  sleep 0.5
done
[ -n "$shown" ] || fail "the window \"kivo\" did not appear"

timeout 60 "$wine" "$exe"
second=$?
[ "$second" -eq 0 ] || fail "the second instance exited with $second"
kill -0 "$first" 2>/dev/null || fail "the first instance did not survive the second"

"$wine" taskkill /im kivo.exe >/dev/null 2>&1
sleep 2
kill -0 "$first" 2>/dev/null || fail "a close request ended the first instance instead of hiding it"
"$wine" taskkill /f /im kivo.exe >/dev/null 2>&1
ended=
for _ in $(seq 1 60); do
  if ! kill -0 "$first" 2>/dev/null; then ended=1; break; fi
  sleep 0.5
done
first=
[ -n "$ended" ] || fail "the first instance did not end when forced"
echo "runner_second_instance: ok"
