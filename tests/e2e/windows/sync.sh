#!/usr/bin/env bash
# The CalDAV sync of the Windows program under wine, against a radicale of its own on
# 127.0.0.1, with python3-caldav as the other device, in a test desktop:
#   scripts/test-desktop run -- tests/e2e/windows/sync.sh DIST PREFIX SHOTS
# 1. `wobblet sync --configurar` takes the password on standard input (in the console's code
#    page, as cmd writes it, or UTF-8) and keeps it in wine's Credential Manager under the
#    program's own name; no file of the data folder, of the prefix's Wobblet folder or of the
#    registry holds it in clear, nor does any output.
# 2. A reminder added with `wobblet add` goes up with `wobblet sync`; the other device reads it.
# 3. A task the other device makes comes down with `wobblet sync` into reminders.json (CR LF).
# 4. The program itself syncs at start: the other device's task due now shows its bubble, and
#    "Hecho" there reaches the other device as COMPLETED, its description kept.
# 5. `wobblet sync --desactivar` forgets the account and its credential; the reminders stay.
set -euo pipefail

dist=${1:?usage: sync.sh DIST PREFIX SHOTS}
prefix=${2:?}
shots=${3:?}
E2E_NAME=wine_sync
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
export TZ=Europe/Madrid
# The command line, as sync_lib.sh calls it.
bin=$work/wobblet
printf '#!/bin/sh\nexec timeout %s wine "%s/wobblet.exe" "$@"\n' "$((bound * 2))" "$dist" >"$bin"
chmod +x "$bin"
source "$(dirname "$0")/../sync_lib.sh"
reminders=$data/reminders.json
credentials='HKCU\Software\Wine\Credential Manager'
# Windows names the credential by its key alone.
credential="$credentials\\Generic: Wobblet/$sync_user@127.0.0.1"

# in_clear FILE...: names the files that hold the password as text a program or a person
# reads without a key: UTF-8 or UTF-16 (Windows' own strings), or as wine's registry files
# write either (\x escapes in strings, comma-separated hex bytes, wrapped, in binary values).
in_clear() {
    $sync_python - "$sync_password" "$@" <<'PY'
import re, sys
secret, files = sys.argv[1], sys.argv[2:]
forms = [secret.encode("utf-8"), secret.encode("utf-16-le")]
escaped = "".join(re.escape(c) if ord(c) < 128 else r"\\x0*%x" % ord(c) for c in secret)
for e in (secret.encode("utf-8"), secret.encode("utf-16-le")):
    forms.append(",".join("%02x" % b for b in e).encode())
found = False
for name in files:
    data = open(name, "rb").read()
    # wine wraps long hex values with a backslash at the end of the line.
    joined = re.sub(rb"\\\r?\n\s*", b"", data).lower()
    if any(f in data or f.lower() in joined for f in forms) or re.search(escaped.encode(), data):
        print(name)
        found = True
sys.exit(0 if found else 1)
PY
}
# there UID FIELD VALUE...: the other device reads the task with these fields.
there() {
    server_tasks | $sync_python -c '
import json, sys
t = {x["uid"]: x for x in json.load(sys.stdin)}.get(sys.argv[1])
pairs = sys.argv[2:]
sys.exit(0 if t and all(str(t[k]) == v for k, v in zip(pairs[::2], pairs[1::2])) else 1)' "$@"
}
# reminder_bubble: a bubble at rest with a row of buttons (a reminder's); $bubble is it.
reminder_bubble() {
    local b h
    b=$(window_id "Wobblet Bubble") || return 1
    settled "$b" || return 1
    read -r _ _ _ h < <(geometry "$b")
    ((h > 80)) || return 1
    bubble=$b
}
# session_ended: wine's session is over, its registry written to the prefix's files.
session_ended() {
    timeout "$bound" wineserver -w
}

# --- 1. the account, its password in the Credential Manager and nowhere in clear
# The prefix is shared: no credential of an earlier run answers for this one.
timeout "$bound" wine reg delete "$credential" /f >/dev/null 2>&1 || true
start_radicale
# As cmd's echo writes it into a pipe: in the console's code page (ñ is A4 in 850, as in 437),
# with CR LF. The server takes it only if it arrives as typed.
printf '%s\r\n' "$sync_password" | iconv -f UTF-8 -t CP850 |
    "$bin" sync --configurar "$sync_url" "$sync_user" >"$work/configure-cmd.log" 2>&1 ||
    fail "configuring with the password in the console's code page: $(cat "$work/configure-cmd.log")"
# And as UTF-8, the same account again.
configure_pet
timeout "$bound" wine reg query "$credential" >"$work/credential.out" 2>&1 ||
    fail "no credential \"${credential#"$credentials\\"}\" in wine's Credential Manager: $(wine reg query "$credentials" /s 2>&1)"
grep -q 'Password' "$work/credential.out" || fail "the credential holds no password: $(cat "$work/credential.out")"
grep -q '"collection_name": "Wobblet"' "$data/caldav.json" || fail "caldav.json: $(cat "$data/caldav.json")"
crlf "$data/caldav.json" || fail "caldav.json has lines without CR LF"
session_ended
mapfile -t prefix_folder < <(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -ipath "*/AppData/Roaming/Wobblet" -type d)
mapfile -t files < <(find "$data" "${prefix_folder[@]}" "$work" -maxdepth 1 -type f \( -name '*.json' -o -name '*.lock' -o \
    -name '*.tmp' -o -name '*.log' -o -name '*.out' \) ! -name radicale.out; find "$WINEPREFIX" -maxdepth 1 -name '*.reg')
((${#files[@]} >= 4)) || fail "too few files to look into: ${files[*]}"
if leaks=$(in_clear "${files[@]}"); then fail "the password in clear in: $leaks"; fi

# --- 2. a reminder of the command line goes up
"$bin" add --at "2099-03-02 09:00" "Llamar a Ana 🐸" >"$work/add.out" 2>&1 || fail "wobblet add: $(cat "$work/add.out")"
"$bin" sync >"$work/sync-up.out" 2>&1 || fail "wobblet sync: $(cat "$work/sync-up.out")"
grep -q "1 enviado" "$work/sync-up.out" || fail "wobblet sync: $(cat "$work/sync-up.out")"
id=$($sync_python -c 'import json, sys; print(json.load(open(sys.argv[1], encoding="utf-8"))[0]["id"])' "$reminders")
there "$id@wobblet" summary "Llamar a Ana 🐸" due 2099-03-02T09:00:00 status NEEDS-ACTION ||
    fail "the other device does not read the reminder: $(server_tasks)"

# --- 3. a task of the other device comes down
other add movil-1 "Regar las plantas" 20990303T100000 "las de la terraza" "casa,plantas" >/dev/null
"$bin" sync >"$work/sync-down.out" 2>&1 || fail "wobblet sync: $(cat "$work/sync-down.out")"
grep -q "1 recibido" "$work/sync-down.out" || fail "wobblet sync: $(cat "$work/sync-down.out")"
reminder_in "Regar las plantas" 2099-03-03T10:00:00 || fail "not in reminders.json: $(cat "$reminders")"
crlf "$reminders" || fail "reminders.json has lines without CR LF"
crlf "$data/caldav.json" || fail "caldav.json has lines without CR LF after a sync"
"$bin" sync --estado | grep -q "Tareas sincronizadas: 2" || fail "the state: $("$bin" sync --estado)"
[[ ! -e $data/caldav.json.lock ]] || fail "the sync's lock was left behind"

# --- 4. the program syncs at start; the task due now shows; "Hecho" reaches the other device
printf '{"wander": false}' >"$data/settings.json"
other add movil-2 "Dentista" "$(date '+%Y%m%dT%H%M%S')" "el de la calle Mayor" >/dev/null
start_pet app.log
poll "the pet's window" has_window Wobblet
poll "the other device's task in reminders.json" reminder_in "Dentista"
poll "the task's bubble" reminder_bubble
poll "the bubble to be drawn" drawn "$bubble"
import -window root "$shots/wine-sync-bubble.png"
read -r bx by bw bh < <(geometry "$bubble")
# "Hecho" is the left button of the row that sets the short text's bubble's width.
xdotool mousemove $((bx + 26)) $((by + bh - 47)) click 1
poll "the task done in reminders.json" done_in "Dentista"
# Sent a moment after the change, with the password from the Credential Manager.
poll "the task COMPLETED for the other device" there movil-2 status COMPLETED description "el de la calle Mayor"
! has_window "Sincronizar (CalDAV)" || fail "the pet asked for the password"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
no_pet() { ! has_window Wobblet; }
poll "the pet to go" no_pet

# --- 5. the account forgotten, with its credential
"$bin" sync --desactivar >"$work/off.out" 2>&1 || fail "wobblet sync --desactivar: $(cat "$work/off.out")"
[[ ! -e $data/caldav.json ]] || fail "caldav.json left"
! timeout "$bound" wine reg query "$credential" >/dev/null 2>&1 || fail "the credential was left in the Credential Manager"
"$bin" list | grep -q "Regar las plantas" || fail "the reminders went with the account"
echo "$E2E_NAME: ok"
