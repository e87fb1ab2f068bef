#!/usr/bin/env bash
# kivo.exe's /tunnelservice, /diagnet and /dumplog modes, its data directory from ProgramData and
# diag.log, run as child processes by the test executable. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "host_modes: winepath failed"; exit 1; }
[ -f "$build/out/tunnel.dll" ] || { echo "host_modes: tunnel.dll missing"; exit 1; }
out=$(KIVO_CHECK_EXE="$exe" "$wine" "$build/tests/kivo_host_standin_tests.exe" \
  --gtest_filter='WineChecks.*' 2>&1)
status=$?
# A check that was skipped (the variable did not reach the test) counts as failed.
if [ "$status" -ne 0 ] || grep -q SKIPPED <<<"$out" || ! grep -q '^\[  PASSED  \] 5 tests' <<<"$out"; then
  echo "$out" | grep -v '^\[ \(RUN\|      OK\) ' | tail -60
  echo "host_modes: failed"
  exit 1
fi
