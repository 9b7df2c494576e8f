#!/usr/bin/env bash
# The reminder bubble of the Windows program under wine, over several starts, in a test
# desktop (with or without a compositor):
#   scripts/test-desktop run [--no-compositor] -- tests/e2e/windows/bubble.sh DIST PREFIX RUNS
# Each start has a reminder due now; its bubble must be drawn (its light green on screen) and
# take the click on "Hecho" (the reminder done in reminders.json). Prints how many of the RUNS
# bubbles were drawn and answered; fails unless all were.
set -euo pipefail

dist=${1:?usage: bubble.sh DIST PREFIX RUNS}
prefix=${2:?}
runs=${3:?}
E2E_NAME=wine_bubble
source "$(dirname "$0")/lib.sh"
# A bubble that is mapped but blank stays blank: this bound only ends the wait for it.
draw_bound=10
drawn_within() {
    local deadline=$((SECONDS + draw_bound))
    until drawn "$1"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

drawn_runs=0
answered_runs=0
for ((run = 1; run <= runs; run++)); do
    rm -f "$data"/*.json
    printf '{"wander": false}' >"$data/settings.json"
    printf '[{"id": "e2e", "text": "Regar 🌱", "due": "2020-01-01T09:00:00"}]' >"$data/reminders.json"
    start_pet "run$run.log"
    poll "the reminder's bubble" has_window "Wobblet Bubble"
    bubble=$(window_id "Wobblet Bubble")
    poll "the bubble to rest" settled "$bubble"
    # One line of text, whatever font the emoji falls back to: a bubble laid out with a bitmap
    # font's absurd metrics came out 207 x 206, or 65535 wide.
    read -r _ _ bw bh < <(geometry "$bubble")
    ((bw <= 272 && bh < 110)) || fail "run $run: the bubble is $bw x $bh, not one line high"
    result="blank"
    if drawn_within "$bubble"; then
        drawn_runs=$((drawn_runs + 1))
        result="drawn"
        read -r bx by bw bh < <(geometry "$bubble")
        xdotool mousemove $((bx + 26)) $((by + bh - 47)) click 1
        answered() { file_has "$data/reminders.json" '"done_at": "2'; }
        deadline=$((SECONDS + draw_bound))
        until answered || ((SECONDS >= deadline)); do sleep 0.1; done
        if answered; then
            answered_runs=$((answered_runs + 1))
            result="drawn and answered"
        fi
    fi
    echo "$E2E_NAME: run $run: $result ($bw x $bh)"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    no_pet() { ! has_window Wobblet; }
    poll "the pet to go" no_pet
done
echo "$E2E_NAME: drawn in $drawn_runs of $runs runs, answered in $answered_runs"
((drawn_runs == runs && answered_runs == runs)) || fail "not every bubble was drawn and answered"
echo "$E2E_NAME: ok"
