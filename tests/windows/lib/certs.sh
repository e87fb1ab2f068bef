# Sourced by the release checks: make_fixture_certs DIR writes the HTTPS fixture's certificates
# with openssl: root.pem (the root the checks add to the Wine prefix's machine store) and, as
# NAME.pem with NAME.key, good (localhost and 127.0.0.1, from that root), expired (from that root,
# ended a year ago), other_host (from that root, for another host name) and unknown_root
# (localhost, from a root nobody trusts).
make_fixture_certs() {
  local dir=$1
  mkdir -p "$dir/ca/new"
  : >"$dir/ca/index.txt"
  cat >"$dir/ca.cnf" <<CNF
[ca]
default_ca = fixture
[fixture]
dir = $dir/ca
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = \$ENV::FIXTURE_SAN
CNF
  # root_ca NAME: a self-signed authority.
  root_ca() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -sha256 -days 30 \
      -subj "/CN=Kivo checks $1" -addext "basicConstraints=critical,CA:TRUE" \
      -addext "keyUsage=critical,keyCertSign,cRLSign" \
      -keyout "$dir/$1.key" -out "$dir/$1.pem" 2>/dev/null
  }
  # server NAME CA SAN START END: a server certificate from CA (dates as YYMMDDHHMMSSZ).
  server() {
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$1" \
      -keyout "$dir/$1.key" -out "$dir/$1.csr" 2>/dev/null &&
      openssl rand -hex 8 >"$dir/ca/serial" &&
      FIXTURE_SAN=$3 openssl ca -batch -config "$dir/ca.cnf" -extensions server -notext \
        -cert "$dir/$2.pem" -keyfile "$dir/$2.key" -startdate "$4" -enddate "$5" \
        -in "$dir/$1.csr" -out "$dir/$1.leaf.pem" 2>/dev/null &&
      cat "$dir/$1.leaf.pem" "$dir/$2.pem" >"$dir/$1.pem"
  }
  local now year_ago month_ahead
  now=$(date -u +%y%m%d%H%M%SZ -d '-1 hour')
  month_ahead=$(date -u +%y%m%d%H%M%SZ -d '+30 days')
  year_ago=$(date -u +%y%m%d%H%M%SZ -d '-1 year')
  local ended
  ended=$(date -u +%y%m%d%H%M%SZ -d '-11 months')
  root_ca root && root_ca stranger &&
    server good root "DNS:localhost,IP:127.0.0.1" "$now" "$month_ahead" &&
    server expired root "DNS:localhost,IP:127.0.0.1" "$year_ago" "$ended" &&
    server other_host root "DNS:other.kivo.example" "$now" "$month_ahead" &&
    server unknown_root stranger "DNS:localhost,IP:127.0.0.1" "$now" "$month_ahead"
}
