#!/usr/bin/env bash
# Command lines writing reminders.json at the same time, with no pet and while a pet quits
# (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/concurrent_writers.sh build/bin/wobblet
# 1. 100 pairs of `wobblet add` at once, then 20 rounds of 10 at once, with no pet: every
#    add that ended with status 0 is in the file, once.
# 2. Adds started one after another while the pet is asked to quit: those the pet took and
#    those written by the command lines once it had gone are all in the file.
set -euo pipefail

bin=${1:?usage: concurrent_writers.sh PATH/TO/wobblet}
E2E_NAME=concurrent_writers
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/writers_lib.sh"
count="$(dirname "$0")/count_records.py"
file=$WOBBLET_DATA_DIR/reminders.json
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"

# add ACKS TEXT: one command; its text goes to ACKS when it ended with status 0.
add() {
    if timeout 60 "$bin" add --at "2030-01-01 09:00" "$2" >/dev/null 2>>"$work/cli.log"; then
        echo "$2" >>"$1"
    fi
}

# --- 1. no pet
adds_at_once

# --- 2. while the pet quits
gone() { ! kill -0 "$pid" 2>/dev/null; }
for round in 1 2 3; do
    "$bin" >"$work/pet-$round.log" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    poll "the pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
    adders=()
    for i in $(seq 40); do
        add "$work/quitting" "cierre-$round-$i" &
        adders+=($!)
        ((i != 12)) || kill -TERM "$pid"
        sleep 0.02
    done
    wait "${adders[@]}"
    poll "the pet to end" gone
    wait "$pid" || fail "the pet ended with status $?"
done
python3 "$count" --strict "$file" "while the pet quits" "$work/quitting" || fail "acknowledged adds are missing"
echo "concurrent_writers: ok"
