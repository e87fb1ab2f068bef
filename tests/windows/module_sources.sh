#!/usr/bin/env bash
# The module's Qt-free Windows sources under Wine: the protection round trip and the version
# block read back from kivo.exe. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
exe=$(WINEDEBUG=-all "$wine" winepath -w "$build/out/kivo.exe" 2>/dev/null | tr -d '\r')
[ -n "$exe" ] || { echo "module_sources: winepath failed"; exit 1; }
[ -f "$build/tests/app_win32_tests.exe" ] || { echo "module_sources: app_win32_tests.exe missing"; exit 1; }
out=$(KIVO_CHECK_EXE="$exe" "$wine" "$build/tests/app_win32_tests.exe" 2>&1)
status=$?
# A check that was skipped (the variable did not reach the test) counts as failed.
if [ "$status" -ne 0 ] || grep -q SKIPPED <<<"$out" || ! grep -q '^\[  PASSED  \] 3 tests' <<<"$out"; then
  echo "$out" | grep -v '^\[ \(RUN\|      OK\) ' | tail -40
  echo "module_sources: failed"
  exit 1
fi
