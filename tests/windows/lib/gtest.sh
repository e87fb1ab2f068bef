# Sourced by scripts/windows-check and the checks in tests/windows: runs a GoogleTest program and
# judges it by its own counts, not only its exit code, because a skipped test exits 0 too.

# gtest_counts FILE: "passed skipped failed" from a GoogleTest run's output in FILE.
gtest_counts() {
  local text
  text=$(tr -d '\r' <"$1")
  local passed skipped failed
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?[.,].*/\1/p' <<<"$text" | tail -1)
  skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?[.,].*/\1/p' <<<"$text" | tail -1)
  failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?[.,].*/\1/p' <<<"$text" | tail -1)
  echo "${passed:-0} ${skipped:-0} ${failed:-0}"
}

# gtest_run LABEL EXPECTED COMMAND...: runs COMMAND (a GoogleTest program and its arguments) and
# prints "LABEL: N passed, M skipped". It fails, showing the run's output, when the program
# exits non-zero, skips a test, runs none, or (EXPECTED not "-") does not pass exactly EXPECTED.
gtest_run() {
  local label=$1 expected=$2
  shift 2
  local log status passed skipped failed
  log=$(mktemp /tmp/kivo-gtest.XXXXXX)
  "$@" >"$log" 2>&1
  status=$?
  read -r passed skipped failed < <(gtest_counts "$log")
  echo "$label: $passed passed, $skipped skipped"
  local wrong=
  if [ "$status" -ne 0 ]; then wrong="exited with $status"
  elif [ "$skipped" -ne 0 ]; then wrong="skipped $skipped test(s); a check that did not run is no pass"
  elif [ "$passed" -eq 0 ]; then wrong="ran no test"
  elif [ "$expected" != - ] && [ "$passed" -ne "$expected" ]; then
    wrong="passed $passed test(s), not the $expected it holds"
  fi
  if [ -n "$wrong" ]; then
    tr -d '\r' <"$log" | grep -v '^\[ \(RUN\|      OK\) ' | tail -60
    echo "$label: $wrong"
  fi
  rm -f "$log"
  [ -z "$wrong" ]
}
