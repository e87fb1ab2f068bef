#!/usr/bin/env bash
# Connect, status, counters over the named pipe and disconnect through Wine's service manager,
# with kivo.exe in its service mode and the stand-in tunnel.dll. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "tunnel_road: winepath failed"; exit 1; }
[ -f "$build/out/tunnel.dll" ] || { echo "tunnel_road: tunnel.dll missing"; exit 1; }
KIVO_ROAD_EXE="$exe" "$wine" "$build/tests/kivo_tunnel_tests.exe" \
  --gtest_filter='WineRoad.*' --gtest_brief=1
