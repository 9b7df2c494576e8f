#!/usr/bin/env bash
# The real program killed (SIGKILL) in the middle of a sync, again and again, then left to
# finish, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/sync_killed.sh build/bin/wobblet
# A radicale of its own holds 1500 tasks of another device and the pet 300 reminders of its
# own; the first sync has to bring in the one and send the other. The pet is killed while it
# fetches, while it sends, and once more while it fetches, and started again each time; at
# the end both sides hold the same 1800 tasks, each once: counted by UID on the server
# (python3-caldav) and by id in reminders.json, and a further sync finds nothing to do.
set -euo pipefail
[[ -n ${WOBBLET_KEYRING_SESSION:-} ]] || exec "$(dirname "$0")/keyring_session.sh" "$0" "$@"

bin=${1:?usage: sync_killed.sh PATH/TO/wobblet}
E2E_NAME=sync_killed
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sync_lib.sh"
# A busy machine's radicale takes its time over 1800 tasks.
bound=120
reminders=$WOBBLET_DATA_DIR/reminders.json
record=$WOBBLET_DATA_DIR/caldav.json
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
there=1500
here=300

start_radicale
seed_tasks "$there" movil
# Its first reading of them is the server's own cost, not the pet's.
read_storage
$sync_python - "$reminders" "$here" <<'PY'
import json, sys
n = int(sys.argv[2])
items = [{"id": "%032x" % (0xabc000 + i), "text": "Recordatorio %04d" % i,
          "due": "2099-06-01T%02d:%02d:00" % ((i // 60) % 24, i % 60)} for i in range(1, n + 1)]
json.dump(items, open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
configure_pet

pet=""
start_pet() {
    "$bin" >>"$work/app.log" 2>&1 &
    pet=$!
    e2e_pids+=("$pet")
    poll "the pet's window" has_window Wobblet
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# last_sync: when the last sync that went through ended, as caldav.json says.
last_sync() { $sync_python -c 'import json,sys; print(json.load(open(sys.argv[1])).get("last_sync"))' "$record"; }
# kill_when METHOD N: kills the pet once radicale has answered N more requests of METHOD than
# now; the sync must still be running then (none has gone through since the pet started).
kill_when() {
    local method=$1 want=$(($(requests "$1") + $2)) before
    before=$(last_sync)
    more() { (($(requests "$method") >= want)); }
    poll "$2 more $method requests" more
    kill -KILL "$pet"
    poll "the killed pet to go" gone "$pet"
    [[ $(last_sync) == "$before" ]] || fail "a sync had gone through before the kill ($method)"
    # Whatever was written is whole.
    $sync_python -c 'import json,sys; [json.load(open(f, encoding="utf-8")) for f in sys.argv[1:]]' \
        "$reminders" "$record" || fail "a file was left broken"
    poll "the pet's window to go" forgotten "$(window_id Wobblet 2>/dev/null || echo 0)"
}

# in_step: both sides hold the same tasks, each once: every UID once on the server, every id
# once here, the same texts on both sides, and ours under their own UIDs.
in_step() {
    server_tasks >"$work/server.json" || return 1
    $sync_python - "$work/server.json" "$reminders" "$((there + here))" <<'PY'
import json, sys
server = json.load(open(sys.argv[1], encoding="utf-8"))
local = json.load(open(sys.argv[2], encoding="utf-8"))
total = int(sys.argv[3])
uids = [t["uid"] for t in server]
ids = [r["id"] for r in local]
problems = []
if len(uids) != total or len(set(uids)) != total:
    problems.append("server: %d tasks, %d UIDs" % (len(uids), len(set(uids))))
if len(ids) != total or len(set(ids)) != total:
    problems.append("here: %d reminders, %d ids" % (len(ids), len(set(ids))))
if sorted(t["summary"] for t in server) != sorted(r["text"] for r in local):
    problems.append("the texts differ")
ours = {r["id"] + "@wobblet" for r in local if r["text"].startswith("Recordatorio")}
if len(ours) != 300 or not ours <= set(uids):
    problems.append("ours are not under their own UIDs")
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
} >"$work/in_step.log"

# 1. While it fetches the other device's tasks (the multiget reports, 200 a time).
start_pet
kill_when REPORT 3
# 2. While it sends its own (by then it has fetched everything again).
start_pet
kill_when PUT 60
# 3. While it fetches once more; some of ours are on the server already, not yet agreed here.
start_pet
kill_when REPORT 2
# 4. Left to finish.
start_pet
bound=300 poll "both sides in step" in_step
# Nothing is left to do: a sync from the command line, with the pet gone, finds no change.
kill -TERM "$pet"
poll "the pet to quit" gone "$pet"
out=$("$bin" sync 2>&1) || fail "the last sync: $out"
grep -q "sin cambios" <<<"$out" || fail "the last sync still had work: $out"
in_step || fail "not in step after the last sync"
echo "ok in ${SECONDS}s: $(requests PUT) PUTs, $(requests REPORT) REPORTs, $(requests GET) GETs"
