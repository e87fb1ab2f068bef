#!/usr/bin/env bash
# Under Wine on a display: window control acting on kivo's Win32 frame through the messages the
# frame forwards to the engine (size limits, close prevention, hide, show, centring, destroy) and
# the engine's loop ending with the frame. Args: build folder, wine command.
set -uo pipefail
build=$1
wine=$2
exe="$build/tests/host_runner_win32_tests.exe"
[ -f "$exe" ] || { echo "runner_window_control: $exe is missing"; exit 1; }

. "$(dirname "$0")/lib/display.sh"
on_display runner_window_control "$wine" "$0" "$@"

# The Qt engine finds its platform plugin beside the program, so the test program runs from a
# copy of the product folder, with the small module it loads in window_check_data/.
run=$(mktemp -d /tmp/kivo-window-check.XXXXXX)
trap 'rm -rf "$run"' EXIT
cp -r "$build/out/." "$run/"
cp "$exe" "$run/"
[ -d "$build/tests/window_check_data" ] && cp -r "$build/tests/window_check_data" "$run/"
out=$(KIVO_WINDOW_CHECK=1 timeout 120 "$wine" "$run/$(basename "$exe")" --gtest_filter='WineWindowControl.*' 2>&1)
status=$?
# A skipped check (the variable did not reach the test) counts as failed.
if [ "$status" -ne 0 ] || grep -q SKIPPED <<<"$out" || ! grep -q '^\[  PASSED  \] 2 tests' <<<"$out"; then
  echo "$out" | grep -v '^\[ \(RUN\|      OK\) ' | tail -40
  echo "runner_window_control: failed"
  exit 1
fi
echo "runner_window_control: ok"
