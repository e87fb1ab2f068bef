# Sourced by the checks of the installed release: the test release's installers (scripts/build-windows
# without KIVO_RELEASE_BACKEND: the fixture's address and the dev backend's key), installing and
# uninstalling them under Wine, the HTTPS fixture (the dev backend with TLS on the Linux side),
# and what an installation leaves in the prefix. Expects $root, $wine and WINEPREFIX.
. "$root/tests/windows/lib/fixture_address.sh"
. "$root/tests/windows/lib/certs.sh"

release=${KIVO_RELEASE_DIR:-$root/build/windows-test}
installer="$release/kivo-setup-test.exe"
next_installer="$release/next/kivo-setup-test.exe"
program_files="$WINEPREFIX/drive_c/Program Files/Kivo"
data_folder="$WINEPREFIX/drive_c/ProgramData/Kivo"
start_menu_entry="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kivo.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivo'
state_key='HKLM\Software\Kivo'

# The version a release tree's kivo_version.h names, "1.2.8.61".
version_of_tree() {
  sed -n 's/^#define KIVO_VERSION_DOTTED "\(.*\)"/\1/p' "$1/generated/kivo_version.h"
}

# The product version in a Windows executable's version block, "1.2.8+61".
version_block_of() {
  strings -el "$1" | grep -A1 -x ProductVersion | sed -n 2p
}

# reg_value KEY NAME: the value in the 64-bit registry view, "" when absent.
reg_value() {
  "$wine" reg query "$1" /v "$2" /reg:64 2>/dev/null | tr -d '\r' |
    awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
reg_key_exists() { "$wine" reg query "$1" /reg:64 >/dev/null 2>&1; }

# run_installer FILE ARGS...: runs an installer and waits for it; its exit code.
run_installer() {
  local file=$1
  shift
  timeout 300 "$wine" "$file" "$@" >/dev/null 2>&1
}

# run_uninstaller ARGS...: the installed uninstaller; it hands over to a copy of itself in the
# temporary folder and returns, so this waits until the uninstall entry and the folder are gone.
run_uninstaller() {
  timeout 120 "$wine" "C:\\Program Files\\Kivo\\uninstall.exe" "$@" >/dev/null 2>&1 || return 1
  for _ in $(seq 240); do
    if ! reg_key_exists "$uninstall_key" && [ ! -e "$program_files" ]; then return 0; fi
    sleep 0.5
  done
  return 1
}

# The user's own state of the client: the profile folder with the sign-in token.
clear_client_profile() {
  find "$WINEPREFIX/drive_c/users" -type d -name 'com.kivo*' -prune -exec rm -rf {} + 2>/dev/null
  true
}
client_profile_prefs() {
  find "$WINEPREFIX/drive_c/users" -path '*com.kivo*' -name preferences.json 2>/dev/null | head -1
}

# ---- the HTTPS fixture ----
fixture_certs=
fixture_pid=
fixture_log=
# fixture_certs_make DIR: the certificates (lib/certs.sh) in DIR.
fixture_certs_make() {
  fixture_certs=$1
  make_fixture_certs "$fixture_certs"
}

fixture_backend_bin() {
  local candidate
  for candidate in "$root/build/linux/dev/kivo-dev-backend" "$root/build/linux/out/kivo-dev-backend"; do
    [ -x "$candidate" ] && { echo "$candidate"; return 0; }
  done
  return 1
}

# fixture_start CERT ARGS...: the dev backend on the fixture's address with the certificate
# CERT (good, expired, other_host, unknown_root), further arguments passed on (--offer ...).
fixture_start() {
  local cert=$1
  shift
  fixture_stop
  local bin
  bin=$(fixture_backend_bin) || return 1
  fixture_log=$(mktemp /tmp/kivo-fixture.XXXXXX)
  "$bin" --port "$KIVO_FIXTURE_PORT" \
    --tls "$fixture_certs/$cert.pem" "$fixture_certs/$cert.key" "$KIVO_FIXTURE_HOST" "$@" \
    >"$fixture_log" 2>&1 &
  fixture_pid=$!
  for _ in $(seq 100); do
    grep -q "$KIVO_FIXTURE_URL" "$fixture_log" && return 0
    kill -0 "$fixture_pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$fixture_log"
  return 1
}

fixture_stop() {
  if [ -n "$fixture_pid" ]; then
    kill "$fixture_pid" 2>/dev/null
    wait "$fixture_pid" 2>/dev/null
  fi
  fixture_pid=
  [ -n "$fixture_log" ] && rm -f "$fixture_log"
  fixture_log=
}

# fixture_curl PATH ARGS...: a control request to the running fixture, whichever certificate
# it serves (so curl checks none). The header is what the dev backend asks of a control request
# that changes something; one without it is refused as another site's.
fixture_curl() {
  local path=$1
  shift
  curl -s -k -H "X-Kivo-Dev: 1" "$@" "$KIVO_FIXTURE_URL$path"
}

# fixture_requests [PATH]: the fixture's request log, a line "METHOD PATH QUERY" per request;
# "fixture-unreachable" and a failure when the fixture does not answer.
fixture_requests() {
  local path=${1:-} answer
  answer=$(fixture_curl "/dev/requests${path:+?path=$path}") && [ -n "$answer" ] ||
    { echo fixture-unreachable; return 1; }
  python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    print(r["method"], r["path"], r.get("query") or "")' <<<"$answer"
}

# fixture_wait_request PATH [QUERY-PART] [SECONDS]: the fixture has seen a request to PATH.
fixture_wait_request() {
  local path=$1 part=${2:-} seconds=${3:-60}
  for _ in $(seq $((seconds * 4))); do
    fixture_requests "$path" | grep -qF -- "$part" && return 0
    sleep 0.25
  done
  return 1
}

fixture_switches() {
  fixture_curl /dev/switches -X POST -H 'Content-Type: application/json' -d "$1" -f >/dev/null
}

# trust_fixture_root: the fixture's root in the prefix's machine root store, through the test
# tree's helper (the certificate store API).
trust_fixture_root() {
  local helper="$build/dev/kivo-trust-root.exe"
  [ -f "$helper" ] || { echo "no $helper"; return 1; }
  "$wine" "$helper" "$("$wine" winepath -w "$fixture_certs/root.pem" 2>/dev/null | tr -d '\r')"
}
