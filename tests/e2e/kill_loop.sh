#!/usr/bin/env bash
# Writers of reminders.json killed with SIGKILL in the middle of their writes, over and over
# (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/kill_loop.sh build/bin/wobblet [SECONDS]
# Each round starts the pet, has command lines add through it, kills the pet at a random
# moment, then starts a burst of command lines that write the file themselves and kills them
# at random moments too. After every round the file is a whole reminder list. At the end the
# leftover temporaries are made old and the pet started once more: none of them is left, and
# every add that ended with status 0 is in the file.
set -euo pipefail

bin=${1:?usage: kill_loop.sh PATH/TO/wobblet [SECONDS]}
seconds=${2:-50}
E2E_NAME=kill_loop
source "$(dirname "$0")/lib.sh"
count="$(dirname "$0")/count_records.py"
file=$WOBBLET_DATA_DIR/reminders.json
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
whole() {
    [[ ! -e $file ]] || python3 -c 'import json, sys; assert isinstance(json.load(open(sys.argv[1])), list)' "$file"
}
# A random pause of up to $1 milliseconds.
pause() { sleep "$(printf '0.%03d' $((RANDOM % $1)))"; }
add() {
    if "$bin" add --at "2030-01-01 09:00" "$2" >/dev/null 2>>"$work/cli.log"; then
        echo "$2" >>"$1"
    fi
}
no_pet() { ! has_window Wobblet; }
temporaries() {
    find "$WOBBLET_DATA_DIR" -maxdepth 1 -regextype posix-extended \
        -regex '.*/(reminders|state|settings)\.json[a-z0-9]{8}\.tmp'
}

kills=0
damaged=0
round=0
end=$((SECONDS + seconds))
while ((SECONDS < end)); do
    round=$((round + 1))
    # --- the pet, killed while command lines add through it
    "$bin" >>"$work/pet.log" 2>&1 &
    pid=$!
    poll "the pet's window" has_window Wobblet
    adders=()
    for line in 1 2; do
        (for i in $(seq 30); do add "$work/acks" "mascota-$round-$line-$i"; done) &
        adders+=($!)
    done
    pause 999
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    kills=$((kills + 1))
    poll "the killed pet's window to go" no_pet
    # The command lines carry on: with the pet gone they write the file themselves.
    wait "${adders[@]}"
    whole || damaged=$((damaged + 1))
    # --- bursts of command lines writing the file themselves, killed mid-write
    for burst in $(seq 6); do
        victims=()
        for i in $(seq 10); do
            "$bin" add --at "2030-01-01 09:00" "suelta-$round-$burst-$i" >/dev/null 2>&1 &
            victims+=($!)
        done
        pause 80
        kill -KILL "${victims[@]}" 2>/dev/null || true
        for i in "${!victims[@]}"; do
            status=0
            wait "${victims[$i]}" 2>/dev/null || status=$?
            if ((status == 0)); then
                echo "suelta-$round-$burst-$((i + 1))" >>"$work/acks"
            elif ((status == 128 + 9)); then
                kills=$((kills + 1))
            fi
        done
        whole || damaged=$((damaged + 1))
    done
done

left=$(temporaries | wc -l)
# Old enough to be a dead writer's: the next start takes them away.
temporaries | xargs -r touch -d '2 minutes ago'
"$bin" >>"$work/pet.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
after=$(temporaries | wc -l)
kill -TERM "$pid"
wait "$pid" || fail "the last pet ended with status $?"

status=0
python3 "$count" "$file" "$kills kills" "$work/acks" || status=1
echo "kill_loop: $round rounds, $damaged damaged files, $left temporaries left, $after after the next start," \
    "$(ls "$file".unseen-* "$file".unreadable-* 2>/dev/null | wc -l) copies beside"
((damaged == 0)) || fail "a kill left a damaged file"
((after == 0)) || fail "temporaries survived the next start: $(temporaries)"
((status == 0)) || fail "acknowledged adds are missing"
((kills >= 100)) || fail "only $kills kills"
echo "kill_loop: ok"
