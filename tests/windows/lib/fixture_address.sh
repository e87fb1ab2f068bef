# Sourced by scripts/build-windows and the release checks: where the Wine checks' release finds
# its backend, the HTTPS fixture on the Linux side. The release is built with this address, so
# the port is fixed.
KIVO_FIXTURE_HOST=localhost
KIVO_FIXTURE_PORT=47443
KIVO_FIXTURE_URL="https://$KIVO_FIXTURE_HOST:$KIVO_FIXTURE_PORT"
