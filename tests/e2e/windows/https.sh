#!/usr/bin/env bash
# HTTPS from a Windows program linking Qt Network, under wine, through Qt's Schannel plugin
# (tls\qschannelbackend.dll beside the exe): a local TLS server with a certificate of its own,
# trusted by the program, answers with its file.
#   tests/e2e/windows/https.sh HTTPS_GET_EXE PREFIX
set -euo pipefail

exe=${1:?usage: https.sh HTTPS_GET_EXE PREFIX}
export WINEPREFIX=${2:?}
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d "${TMPDIR:-/tmp}/wobblet-wine-https.XXXXXX")
server=""
cleanup() {
    [[ -z $server ]] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "wine_https: FAILED: $*" >&2
    [[ ! -f $work/server.log ]] || cat "$work/server.log" >&2
    exit 1
}

mkdir -p "$work/www"
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -keyout "$work/key.pem" -out "$work/cert.pem" \
    -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign" \
    -addext "extendedKeyUsage=serverAuth" 2>/dev/null
echo "hola por TLS" >"$work/www/hola.txt"
# The server takes a free port and writes it down.
python3 - "$work" >"$work/server.log" 2>&1 <<'PY' &
import http.server, ssl, sys, functools
work = sys.argv[1]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=work + "/www")
httpd = http.server.HTTPServer(("127.0.0.1", 0), handler)
tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
tls.load_cert_chain(work + "/cert.pem", work + "/key.pem")
httpd.socket = tls.wrap_socket(httpd.socket, server_side=True)
with open(work + "/port.tmp", "w") as f:
    f.write(str(httpd.server_address[1]))
import os
os.rename(work + "/port.tmp", work + "/port")
httpd.serve_forever()
PY
server=$!
for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
[[ -s $work/port ]] || fail "the TLS server did not start"
port=$(cat "$work/port")

out=$(timeout 120 wine "$exe" "https://127.0.0.1:$port/hola.txt" "Z:${work//\//\\}\\cert.pem" 2>"$work/wine.log" | tr -d '\r') ||
    { echo "$out"; cat "$work/wine.log"; fail "the request failed"; }
echo "$out"
grep -q '^backends: .*schannel' <<<"$out" || fail "no Schannel backend"
grep -q '^status: 200$' <<<"$out" || fail "no 200"
grep -q '^body: hola por TLS$' <<<"$out" || fail "not the file's text"
echo "wine_https: ok"
