#!/usr/bin/env bash
# wobblet sync from the command line against a radicale of its own, with the password kept
# by a real Secret Service (gnome-keyring in a private D-Bus session), or with no store at all.
#   sync_cli.sh WOBBLET keyring|none
set -euo pipefail
bin=$1
mode=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
rad_pid=""
cleanup() {
    [[ -n $rad_pid ]] && kill "$rad_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [[ $mode == keyring && -z ${WOBBLET_IN_SESSION:-} ]]; then
    # A private session bus with its own unlocked keyring; nothing of the user's is touched.
    export WOBBLET_IN_SESSION=1 HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
    mkdir -p "$XDG_DATA_HOME"
    exec dbus-run-session -- bash -c 'eval "$(printf clave | gnome-keyring-daemon --unlock --components=secrets --daemonize)"; export GNOME_KEYRING_CONTROL; exec "$0" "$@"' "$0" "$@"
fi
if [[ $mode == none ]]; then
    unset DBUS_SESSION_BUS_ADDRESS
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
fi

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$work/storage" "$work/data"
password='contraseña secreta'
htpasswd -nbB ana "$password" > "$work/users"
radicale --config "" --server-hosts "127.0.0.1:$port" --storage-filesystem-folder "$work/storage" \
    --auth-type htpasswd --auth-htpasswd-filename "$work/users" --auth-htpasswd-encryption bcrypt \
    --auth-delay 0 --rights-type owner_only --logging-level warning &
rad_pid=$!
for _ in $(seq 200); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && break
    sleep 0.05
done
url="http://127.0.0.1:$port/"
export WOBBLET_DATA_DIR=$work/data

# No list yet: the error says so. Two lists: it lists them and wants --lista.
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana 2>&1) && fail "configured without a list: $out"
grep -q "no tiene listas" <<<"$out" || fail "$out"
for name in Casa Trabajo; do
    /usr/bin/python3 - "$url" "$password" "$name" <<'PY'
import sys, caldav
c = caldav.DAVClient(url=sys.argv[1], username="ana", password=sys.argv[2])
c.principal().make_calendar(name=sys.argv[3], supported_calendar_component_set=["VTODO"])
PY
done
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana 2>&1) && fail "took one of two lists: $out"
grep -q "Casa" <<<"$out" && grep -q "Trabajo" <<<"$out" || fail "$out"
out=$(printf '%s\n' "$password" | "$bin" sync --configurar "$url" ana --lista Trabajo)
grep -q "«Trabajo»" <<<"$out" || fail "$out"

"$bin" add --at "2027-03-02 09:00" "Llamar a Ana" >/dev/null
if [[ $mode == keyring ]]; then
    out=$("$bin" sync) || fail "sync: $out"
    grep -q "1 enviado" <<<"$out" || fail "$out"
    /usr/bin/python3 "$here/other_device.py" "$url" ana - Trabajo list <<<"$password" | grep -q "Llamar a Ana" || fail "not on the server"
    "$bin" sync --estado | grep -q "Tareas sincronizadas: 1" || fail "state"
else
    grep -q "no hay almacén de contraseñas" <<<"$out" || fail "no warning: $out"
    out=$("$bin" sync 2>&1 </dev/null) && fail "synced without a password: $out"
fi
# The password is in no file of the data folder.
if grep -rqF "$password" "$work/data"; then fail "the password is in a file"; fi
out=$("$bin" sync --desactivar)
[[ ! -e $work/data/caldav.json ]] || fail "caldav.json left"
"$bin" list | grep -q "Llamar a Ana" || fail "the reminders went with the account"
echo "ok ($mode)"
