#!/usr/bin/env bash
# Every writer of reminders.json at once (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/stress_writers.sh build/bin/wobblet build/bin/wobblet_store_writer
# The pet runs; three command lines make 200 adds each through it, one after another, while a
# hand editor, taking no lock, makes 300 edits of the file (a new file renamed over it and edits in
# place, in turn; every third record without an id). At the end, after the pet has quit,
# every add that ended with status 0 and every hand-written record is in the file, once.
set -euo pipefail

bin=${1:?usage: stress_writers.sh PATH/TO/wobblet PATH/TO/wobblet_store_writer}
editor=${2:?usage: stress_writers.sh PATH/TO/wobblet PATH/TO/wobblet_store_writer}
E2E_NAME=stress_writers
source "$(dirname "$0")/lib.sh"
count="$(dirname "$0")/count_records.py"
file=$WOBBLET_DATA_DIR/reminders.json
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
gone() { ! kill -0 "$pid" 2>/dev/null; }

"$bin" >"$work/pet.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"

"$editor" edit "$file" "$work/hand" mano 300 40 2>"$work/editor.log" &
editing=$!
e2e_pids+=("$editing")
# Each line makes 200 adds one after another, through the pet.
adders=()
for line in 1 2 3; do
    (
        for i in $(seq 200); do
            if timeout 60 "$bin" add --at "2030-01-01 09:00" "orden-$line-$i" >/dev/null 2>>"$work/cli.log"; then
                echo "orden-$line-$i" >>"$work/acks-$line"
            fi
        done
    ) &
    adders+=($!)
done
wait "$editing" || fail "the editor failed: $(cat "$work/editor.log")"
wait "${adders[@]}"
kill -0 "$pid" || fail "the pet ended"
kill -TERM "$pid"
poll "the pet to end" gone
wait "$pid" || fail "the pet ended with status $?"

status=0
python3 "$count" --strict "$file" "adds through the pet" "$work"/acks-* || status=1
python3 "$count" --strict "$file" "hand edits" "$work/hand" || status=1
((status == 0)) || fail "acknowledged records are missing"
[[ $(cat "$work"/acks-* | wc -l) -ge 570 ]] || fail "too few adds succeeded: $(tail -5 "$work/cli.log")"
[[ $(wc -l <"$work/hand") -eq 300 ]] || fail "the editor did not make its 300 edits"
echo "stress_writers: ok"
