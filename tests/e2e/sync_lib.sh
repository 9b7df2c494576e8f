# Shared by the end-to-end scripts of the sync (sourced after lib.sh): a radicale of the
# test's own on a free port of 127.0.0.1, its task list "Wobblet" (the folder "tareas" of the
# user ana), and the other device, Debian's python3-caldav, through tests/sync/other_device.py.
#   start_radicale            starts it (logging every request to $work/radicale.out)
#   seed_tasks N PREFIX       N tasks written straight into its storage ("PREFIX-0001" ...)
#   read_storage              the server's own first reading of them
#   other COMMAND ARGS...     one run of the other device (see other_device.py)
#   server_tasks              the other device's list, as JSON
#   configure_pet             `wobblet sync --configurar` with the password on standard input
# Needs $bin (the program); $sync_password may be set before, to choose the password.
sync_python=/usr/bin/python3
sync_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../sync" && pwd)
sync_user=ana
sync_password=${sync_password:-'contraseña de prueba'}
sync_list=Wobblet
sync_storage=$work/storage
sync_port=$($sync_python -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sync_url="http://127.0.0.1:$sync_port/"
sync_collection=$sync_storage/collection-root/$sync_user/tareas

# A failure's report also shows the server's last answers.
eval "lib_$(declare -f fail)"
fail() {
    grep -a "response status\|ERROR\|WARNING" "$work/radicale.out" 2>/dev/null | tail -20 >"$work/radicale-last.log" || true
    lib_fail "$@"
}

radicale_up() { $sync_python -c "import socket; socket.create_connection(('127.0.0.1',$sync_port),0.2)"; }
start_radicale() {
    mkdir -p "$sync_collection"
    [[ -e $work/users ]] || htpasswd -nbB "$sync_user" "$sync_password" >"$work/users"
    [[ -e $sync_collection/.Radicale.props ]] ||
        echo '{"C:supported-calendar-component-set": "VTODO", "D:displayname": "Wobblet", "tag": "VCALENDAR"}' \
            >"$sync_collection/.Radicale.props"
    radicale --config "" --server-hosts "127.0.0.1:$sync_port" --storage-filesystem-folder "$sync_storage" \
        --auth-type htpasswd --auth-htpasswd-filename "$work/users" --auth-htpasswd-encryption bcrypt \
        --auth-delay 0 --rights-type owner_only --logging-level info >>"$work/radicale.out" 2>&1 &
    e2e_pids+=("$!")
    poll "radicale" radicale_up
}

# seed_tasks N PREFIX: tasks due far ahead, as another client writes them, straight into the
# storage (radicale reads its folders at every request).
seed_tasks() {
    $sync_python - "$sync_collection" "$1" "$2" <<'PY'
import os, sys
folder, n, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for i in range(1, n + 1):
    uid = "%s-%04d" % (prefix, i)
    with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other device//EN\r\nBEGIN:VTODO\r\n"
                "UID:%s\r\nDTSTAMP:20270101T100000Z\r\nSUMMARY:Tarea %s\r\nDUE:20990301T%02d%02d00\r\n"
                "END:VTODO\r\nEND:VCALENDAR\r\n" % (uid, uid, (i // 60) % 24, i % 60))
PY
}

# read_storage: the server reads every task of its folder once, as its first listing of a large
# list does (this can take longer than the pet waits for a first byte, on a busy machine).
read_storage() {
    $sync_python - "$sync_url$sync_user/tareas/" "$sync_user" "$sync_password" <<'PY'
import base64, sys, urllib.request
url, user, password = sys.argv[1:]
body = (b'<?xml version="1.0"?><d:sync-collection xmlns:d="DAV:"><d:sync-token/>'
        b'<d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>')
req = urllib.request.Request(url, data=body, method="REPORT", headers={
    "Content-Type": "application/xml", "Depth": "0",
    "Authorization": "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()})
urllib.request.urlopen(req, timeout=600).read()
PY
}

other() { printf '%s\n' "$sync_password" | $sync_python "$sync_here/other_device.py" "$sync_url" "$sync_user" - "$sync_list" "$@"; }
server_tasks() { other list; }

configure_pet() {
    printf '%s\n' "$sync_password" | "$bin" sync --configurar "$sync_url" "$sync_user" >"$work/configure.log" 2>&1 ||
        fail "configuring the sync: $(cat "$work/configure.log")"
    grep -q "«$sync_list»" "$work/configure.log" || fail "configured another list: $(cat "$work/configure.log")"
}

# requests METHOD: how many requests of that method radicale has answered.
requests() { grep -c "\] $1 response status" "$work/radicale.out" || true; }

# The caller sets reminders to its reminders.json.
# reminder_in TEXT [DUE]: reminders.json holds a pending reminder with that text (and due).
reminder_in() {
    $sync_python - "$reminders" "$@" <<'PY'
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))
text, due = sys.argv[2], (sys.argv[3] if len(sys.argv) > 3 else None)
sys.exit(0 if any(r["text"] == text and not r.get("done_at") and due in (None, r["due"]) for r in items) else 1)
PY
}
done_in() {
    $sync_python - "$reminders" "$1" <<'PY'
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))
sys.exit(0 if any(r["text"] == sys.argv[2] and r.get("done_at") for r in items) else 1)
PY
}
