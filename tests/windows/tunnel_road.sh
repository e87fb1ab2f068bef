#!/usr/bin/env bash
# Connect, status, counters over the named pipe and disconnect through Wine's service manager,
# with kivo.exe in its service mode and the stand-in tunnel.dll, and the real hidden-command
# backend. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
. "$(dirname "$0")/lib/gtest.sh"
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "tunnel_road: winepath failed"; exit 1; }
[ -f "$build/out/tunnel.dll" ] || { echo "tunnel_road: tunnel.dll missing"; exit 1; }
# An earlier check may have left the prefix's processes on a display that is gone; services
# started from them would hang, so the prefix starts over.
server="${wine%64}server"
[ -x "$server" ] || server=wineserver
"$server" -k 2>/dev/null || true
# Both WineRoad tests must run: a skip (the variable did not reach them) fails.
gtest_run tunnel_road 2 env KIVO_ROAD_EXE="$exe" "$wine" "$build/tests/kivo_tunnel_tests.exe" \
  --gtest_filter='WineRoad.*' --gtest_brief=1
