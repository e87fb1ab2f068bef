#!/usr/bin/env bash
# The Windows write of kivo.conf stopped short, as on a full disk: the tunnel manager's connect
# runs with every file the test program writes limited to a few blocks (ulimit -f, its signal
# ignored), so Wine's write of the configuration ends early. Args: build dir, wine command.
set -uo pipefail
build=$1
wine=$2
. "$(dirname "$0")/lib/gtest.sh"
[ -f "$build/tests/kivo_tunnel_tests.exe" ] || { echo "conf_short_write: kivo_tunnel_tests.exe missing"; exit 1; }
# The prefix's server runs unlimited before the limit applies: a server the limited program
# started would inherit it.
server="${wine%64}server"
[ -x "$server" ] || server=wineserver
"$server" -p 2>/dev/null || true
"$wine" cmd /c exit 0 >/dev/null 2>&1
# bash counts ulimit -f in blocks of 1024 bytes. The program's output goes through a pipe, which
# the limit does not reach.
limited() {
  (
    trap '' XFSZ
    ulimit -f 1
    exec "$@"
  ) 2>&1 | cat
}
gtest_run conf_short_write 1 env KIVO_FILE_LIMIT=1024 bash -c "$(declare -f limited); set -o pipefail; limited \"\$@\"" _ \
  "$wine" "$build/tests/kivo_tunnel_tests.exe" --gtest_filter='WineFileLimit.*' --gtest_brief=1
