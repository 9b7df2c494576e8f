#!/usr/bin/env bash
# The real program while reminders.json is edited by hand under it (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/live_reload.sh build/bin/wobblet
# 1. An editor that saves by writing a new file and renaming it over the old one: the
#    reminder it adds fires, and "Hecho" completes it.
# 2. An editor that rewrites the same file in place: the same.
# 3. A malformed edit: the program says so in a plain bubble and keeps its list; a reminder
#    that was only in that list still fires, and the answer is written with every reminder
#    kept, the malformed text set aside beside the file.
set -euo pipefail

bin=${1:?usage: live_reload.sh PATH/TO/wobblet}
E2E_NAME=live_reload
source "$(dirname "$0")/lib.sh"
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"
file=$WOBBLET_DATA_DIR/reminders.json

no_bubble() { ! has_window "Wobblet Bubble"; }
# bubble_taller_than H: a bubble at rest, taller than H (a reminder's has a row of buttons);
# $bubble is it.
bubble_taller_than() {
    local b h
    b=$(window_id "Wobblet Bubble") || return 1
    settled "$b" || return 1
    read -r _ _ _ h < <(geometry "$b")
    ((h > $1)) || return 1
    bubble=$b
}
# done_in FILE ID...: every named reminder is in FILE and completed.
done_in() {
    python3 - "$@" <<'PY'
import json, sys
items = {r["id"]: r for r in json.load(open(sys.argv[1], encoding="utf-8"))}
sys.exit(0 if all(items.get(i, {}).get("done_at") for i in sys.argv[2:]) else 1)
PY
}
# add_reminder ID TEXT DUE: the file's list with one more record, as JSON text.
add_reminder() {
    python3 - "$file" "$@" <<'PY'
import json, sys
items = json.load(open(sys.argv[1], encoding="utf-8"))
items.append({"id": sys.argv[2], "text": sys.argv[3], "due": sys.argv[4]})
print(json.dumps(items, ensure_ascii=False, indent=2))
PY
}
# answer_reminder ID: the reminder's bubble comes; "Hecho" completes it in the file; every
# bubble that follows (thanks, level) goes.
answer_reminder() {
    poll "the bubble of $1" bubble_taller_than 80
    click_hecho "$bubble"
    poll "$1 completed in reminders.json" done_in "$file" "$1"
    bound=40 poll "the bubbles after $1 to go" no_bubble
}

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$file" <<'JSON'
[
  {"id": "manana", "text": "Comprar pan", "due": "2099-01-01T09:00:00"}
]
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
poll "the tray icon" tray_icon_id
no_bubble || fail "a bubble with nothing due"

# --- 1. written aside and renamed over
add_reminder ren "Regar las plantas" 2020-01-01T09:00:00 >"$file.new"
mv "$file.new" "$file"
answer_reminder ren

# --- 2. rewritten in place (the file stays the same file), with one more reminder due in
# an hour that the next step needs. The folder itself does not change, and the next autosave
# (which would make the program look at the folder) is a minute away once one has just
# happened: only the watch on the file can bring the edit in time.
state=$WOBBLET_DATA_DIR/state.json
saved_once_more() { [[ $(stat -c %i "$state" 2>/dev/null) != "$1" ]]; }
bound=70 poll "an autosave" saved_once_more "$(stat -c %i "$state")"
inode=$(stat -c %i "$file")
later=$(date -d "@$(($(date +%s) + 3600))" '+%Y-%m-%dT%H:%M:%S')
add_reminder inp "Llamar a Ana" 2020-01-01T10:00:00 >"$work/with-inp"
python3 - "$file" "$work/with-inp" "$later" <<'PY'
import json, sys
items = json.load(open(sys.argv[2], encoding="utf-8"))
items.append({"id": "tarde", "text": "Sacar la basura", "due": sys.argv[3]})
text = json.dumps(items, ensure_ascii=False, indent=2).encode("utf-8")
with open(sys.argv[1], "r+b") as f:  # no truncation first: never an empty file to read
    f.write(text)
    f.truncate()
PY
[[ $(stat -c %i "$file") == "$inode" ]] || fail "the in-place rewrite made a new file"
answer_reminder inp

# --- 3. malformed: told, nothing lost
printf '[{"id": "roto", "text": "Sin cerrar"' >"$work/malformed"
cp "$work/malformed" "$file.new"
mv "$file.new" "$file"
# Nothing is due, so the bubble that comes is the format error's (its words are the app
# tests' business). A reminder's, with a button row under one line, is taller.
poll "the format error's bubble" has_window "Wobblet Bubble"
read -r _ _ _ error_h < <(geometry "$(window_id "Wobblet Bubble")")
cmp -s "$work/malformed" "$file" || fail "the malformed file was changed"
# Two hours on, the reminder that only the program's list still holds falls due.
echo 7200 >"$WOBBLET_CLOCK_SKEW_FILE"
bound=40 poll "the bubble of tarde" bubble_taller_than "$error_h"
click_hecho "$bubble"
poll "every reminder written back" done_in "$file" ren inp tarde
grep -q '"id": "manana"' "$file" || fail "the pending reminder was lost"
kept=$(ls "$file".unreadable-* 2>/dev/null | head -1)
[[ -n $kept ]] && cmp -s "$work/malformed" "$kept" || fail "the malformed text was not kept beside the file"
echo "live_reload: ok"
