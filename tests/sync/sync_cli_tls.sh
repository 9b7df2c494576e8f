#!/usr/bin/env bash
# wobblet sync from the command line against a radicale on https with a self-signed
# certificate made here: refused with its SHA-256 fingerprint until --confiar names it, then
# accepted; another certificate on the same server is refused again, whatever was trusted.
#   sync_cli_tls.sh WOBBLET
set -euo pipefail
bin=$1
if [[ -z ${WOBBLET_IN_SESSION:-} ]]; then
    # A private session bus with its own unlocked keyring; nothing of the user's is touched.
    work=$(mktemp -d)
    export WOBBLET_IN_SESSION=$work HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
    mkdir -p "$XDG_DATA_HOME"
    status=0
    dbus-run-session -- bash -c 'eval "$(printf clave | gnome-keyring-daemon --unlock --components=secrets --daemonize)"; export GNOME_KEYRING_CONTROL; exec "$0" "$@"' "$0" "$@" || status=$?
    rm -rf "$work"
    exit $status
fi
work=$WOBBLET_IN_SESSION
rad_pid=""
stop_server() {
    if [[ -n $rad_pid ]]; then
        kill "$rad_pid" 2>/dev/null || true
        wait "$rad_pid" 2>/dev/null || true
    fi
    rad_pid=""
}
trap stop_server EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

certificate() { # NAME: NAME.pem and NAME.key for 127.0.0.1; prints its SHA-256 fingerprint
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
    openssl x509 -in "$work/$1.pem" -noout -fingerprint -sha256 | cut -d= -f2
}
first=$(certificate primero)
second=$(certificate segundo)
[[ ${#first} == 95 && $first != "$second" ]] || fail "fingerprints: $first / $second"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/storage" "$work/data"
password='contraseña secreta'
htpasswd -nbB ana "$password" > "$work/users"
start_server() { # CERTIFICATE_NAME
    radicale --config "" --server-hosts "127.0.0.1:$port" --storage-filesystem-folder "$work/storage" \
        --auth-type htpasswd --auth-htpasswd-filename "$work/users" --auth-htpasswd-encryption bcrypt \
        --auth-delay 0 --rights-type owner_only --logging-level warning \
        --ssl --certificate "$work/$1.pem" --key "$work/$1.key" &
    rad_pid=$!
    for _ in $(seq 200); do
        /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && return
        sleep 0.05
    done
    fail "radicale did not start"
}
start_server primero
url="https://127.0.0.1:$port/"
export WOBBLET_DATA_DIR=$work/data

# The list, made by a client that trusts exactly this certificate.
/usr/bin/python3 - "$url" "$password" "$work/primero.pem" <<'PY'
import sys, caldav
c = caldav.DAVClient(url=sys.argv[1], username="ana", password=sys.argv[2], ssl_verify_cert=sys.argv[3])
c.principal().make_calendar(name="Tareas", supported_calendar_component_set=["VTODO"])
PY

# Refused, with the fingerprint and how to trust it.
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana 2>&1) && fail "an untrusted certificate was taken: $out"
grep -qF "su certificado no es de confianza (SHA-256 $first)" <<<"$out" || fail "no fingerprint: $out"
grep -qF -- "--confiar $first" <<<"$out" || fail "no way to trust it: $out"
[[ ! -e $work/data/caldav.json ]] || fail "caldav.json written for a refused server"
# A fingerprint that is not one.
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana --confiar 12:34 2>&1) && fail "took 12:34: $out"
grep -q "64 cifras" <<<"$out" || fail "$out"
# Another certificate's fingerprint does not open this one.
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana --confiar "$second" 2>&1) && fail "wrong pin taken: $out"
grep -qF "SHA-256 $first" <<<"$out" || fail "$out"

# Trusted by hand: accepted, pinned in caldav.json (without colons, in lowercase).
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana --confiar "$first") || fail "trusted: $out"
grep -qF "Confío en su certificado SHA-256 $first" <<<"$out" || fail "$out"
pin=$(tr -d : <<<"$first" | tr 'A-F' 'a-f')
grep -q "\"pinned_certificate\": \"$pin\"" "$work/data/caldav.json" || fail "not pinned: $(cat "$work/data/caldav.json")"
"$bin" add --at "2027-03-02 09:00" "Llamar a Ana" >/dev/null
out=$("$bin" sync) || fail "sync: $out"
grep -q "1 enviado" <<<"$out" || fail "$out"
"$bin" sync --estado | grep -qF "Certificado de confianza: SHA-256 $first" || fail "state"

# The server comes back with another certificate: refused, with the new fingerprint.
stop_server
start_server segundo
out=$("$bin" sync 2>&1) && fail "another certificate was taken: $out"
grep -qF "su certificado no es de confianza (SHA-256 $second)" <<<"$out" || fail "$out"
grep -qF "wobblet sync --confiar $second" <<<"$out" || fail "$out"
# Trusting the new one replaces the old pin.
"$bin" sync --confiar "$second" | grep -qF "Confío en el certificado SHA-256 $second" || fail "trust the second"
out=$("$bin" sync) || fail "sync after the new pin: $out"
grep -q "Sincronizado" <<<"$out" || fail "$out"
if grep -qF "$pin" "$work/data/caldav.json"; then fail "the old pin stayed"; fi
if grep -rqF "$password" "$work/data"; then fail "the password is in a file"; fi
echo "ok"
