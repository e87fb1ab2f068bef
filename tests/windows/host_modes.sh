#!/usr/bin/env bash
# kivo.exe's /tunnelservice, /diagnet and /dumplog modes, its data directory from ProgramData and
# diag.log, run as child processes by the test executable. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
. "$(dirname "$0")/lib/gtest.sh"
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "host_modes: winepath failed"; exit 1; }
[ -f "$build/out/tunnel.dll" ] || { echo "host_modes: tunnel.dll missing"; exit 1; }
# All six WineChecks must run: a skip (the variable did not reach them) fails.
gtest_run host_modes 6 env KIVO_CHECK_EXE="$exe" "$wine" "$build/tests/kivo_host_standin_tests.exe" \
  --gtest_filter='WineChecks.*' --gtest_brief=1
