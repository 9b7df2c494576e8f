#!/usr/bin/env bash
# The real program while reminders.json is edited badly under it (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/hostile_edits.sh build/bin/wobblet
# 1. A truncated file, then "Hecho": the answer is written and the truncated text is kept
#    beside the file.
# 2. A folder in the file's place: the program goes on, ends with status 0 and leaves the
#    folder as it was.
# 3. Starting over 5 MB of garbage: the program runs, ends with status 0 and never touches it.
set -euo pipefail

bin=${1:?usage: hostile_edits.sh PATH/TO/wobblet}
E2E_NAME=hostile_edits
source "$(dirname "$0")/lib.sh"
gone() { ! kill -0 "$pid" 2>/dev/null; }
file="$WOBBLET_DATA_DIR/reminders.json"
copy_holds() { cmp -s "$1" "$(ls "$file".unreadable-* 2>/dev/null | head -1)"; }
stop() {
    kill -TERM "$pid"
    poll "the program to end" gone
    wait "$pid" && status=0 || status=$?
    pid=""
    ((status == 0)) || fail "exit status $status $1"
}

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$file" <<'JSON'
[
  {"id": "e2e", "text": "Regar las plantas", "due": "2020-01-01T09:00:00"}
]
JSON

# --- 1. truncated, then "Hecho"
"$bin" >"$work/app.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the reminder's bubble" has_window "Wobblet Bubble"
head -c 40 "$file" >"$work/truncated"
cp "$work/truncated" "$file.new" && mv "$file.new" "$file"
click_hecho "$(window_id "Wobblet Bubble")"
poll "the completion in reminders.json" file_has "$file" '"done_at": "2'
poll "the truncated text kept beside the file" copy_holds "$work/truncated"

# --- 2. a folder in the file's place
rm -f "$file"
mkdir -p "$file/mis cosas"
echo "del usuario" >"$file/mis cosas/nota.txt"
kill -0 "$pid" || fail "the program ended after the folder appeared"
stop "with a folder in place of reminders.json"
[[ $(cat "$file/mis cosas/nota.txt") == "del usuario" ]] || fail "the folder was touched"
file_has "$WOBBLET_DATA_DIR/state.json" '"exp": 10' || fail "state.json lost the reward"

# --- 3. 5 MB of garbage at start
rm -rf "$file" "$file".unreadable-*
head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/garbage"
cp "$work/garbage" "$file"
"$bin" >"$work/garbage.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
stop "over a garbage reminders.json"
cmp -s "$work/garbage" "$file" || fail "the garbage file was changed"
echo "hostile_edits: ok"
