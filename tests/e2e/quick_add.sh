#!/usr/bin/env bash
# The reminders panel's quick-add line in the real program, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/quick_add.sh build/bin/wobblet [SCREENSHOT_DIR]
# The panel opens with the line focused; a line typed and Enter adds the reminder to
# reminders.json and empties the line; the reminder's bubble fires when it falls due (a
# skewed clock stands for the wait).
set -euo pipefail

bin=${1:?usage: quick_add.sh PATH/TO/wobblet [SCREENSHOT_DIR]}
shots=${2:-}
E2E_NAME=quick_add
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"
reminders=$WOBBLET_DATA_DIR/reminders.json

count() { python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$reminders" 2>/dev/null || echo 0; }
has_count() { [[ $(count) == "$1" ]]; }

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$reminders" <<'JSON'
[
  {"id": "e2e", "text": "Sacar la basura", "due": "2030-01-07T21:00:00",
   "repeat": {"kind": "weekly", "every": 1, "weekdays": [0, 3]}}
]
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)

open_panel "$pet"
xdotool type --delay 20 "en 3 minutos regar las plantas"
shot quick-add "$panel"
xdotool key Return
poll "the quick reminder in reminders.json" has_count 2
python3 - "$reminders" <<'PY' || fail "the quick reminder's record is not right"
import datetime, json, sys
r = json.load(open(sys.argv[1]))[-1]
assert r["text"].lower() == "regar las plantas", r
due = datetime.datetime.fromisoformat(r["due"])
ahead = (due - datetime.datetime.now()).total_seconds()
assert 60 <= ahead <= 240, ahead
assert r["repeat"] is None and r["snooze_until"] is None and r["done_at"] is None, r
PY

# The line is empty again: a second line goes in alone, Escape drops a third.
xdotool type --delay 20 "pasado mañana a las 10 pagar la luz"
xdotool key Return
poll "the second reminder" has_count 3
grep -q "pagar la luz" "$reminders" || grep -q "Pagar la luz" "$reminders" || fail "the second line was not read alone"
xdotool type --delay 20 "el 31/12 a las 10 nada"
xdotool key Escape
xdotool type --delay 20 "en 4 horas cenar"
xdotool key Return
poll "the line after Escape" has_count 4
last_text() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[-1]["text"].lower())' "$reminders"; }
[[ $(last_text) == cenar ]] || fail "Escape did not empty the line: $(last_text)"
has_window "Recordatorios del slime" || fail "Escape on a line with text closed the panel"

no_bubble() { ! has_window "Wobblet Bubble"; }
poll "the start-up bubbles to go" no_bubble
echo 300 >"$WOBBLET_CLOCK_SKEW_FILE"
poll "the reminder's bubble" has_window "Wobblet Bubble"
echo "quick_add: ok"
