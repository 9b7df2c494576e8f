#!/usr/bin/env bash
# The real program with a watched calendar file (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/watched_calendar.sh build/bin/wobblet
# 1. An event added to the .ics becomes a reminder; when the clock reaches it, its bubble shows.
# 2. A half-written .ics changes nothing; the pet says so.
# 3. The event taken out of the .ics takes its reminder with it; the hand-made one stays.
set -euo pipefail

bin=${1:?usage: watched_calendar.sh PATH/TO/wobblet}
E2E_NAME=watched_calendar
source "$(dirname "$0")/lib.sh"
reminders="$WOBBLET_DATA_DIR/reminders.json"
mkdir -p "$work/agenda"
ics="$work/agenda/agenda.ics"
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"

printf '{"wander": false, "calendar_file": "%s"}' "$ics" >"$WOBBLET_DATA_DIR/settings.json"
cat >"$reminders" <<'JSON'
[
  {"id": "hand", "text": "Hecho a mano", "due": "2099-01-01T09:00:00"}
]
JSON
# calendar FILE EVENT-LINES: a calendar written as a calendar program does, through a rename.
calendar() {
    {
        printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//ES\r\n'
        [[ -z $2 ]] || printf '%s\r\n' "$2"
        printf 'END:VCALENDAR\r\n'
    } >"$1.tmp"
    mv "$1.tmp" "$1"
}
at=$(date -d '+10 min' +%Y%m%dT%H%M00)
event=$(printf 'BEGIN:VEVENT\r\nUID:cita@e2e\r\nDTSTART:%s\r\nSUMMARY:Llamar al fontanero\r\nEND:VEVENT' "$at")
not_in() { ! grep -q -- "$2" "$1"; }
no_bubble() { ! has_window "Wobblet Bubble"; }

"$bin" >"$work/app.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet

# --- 1. added, then due
calendar "$ics" ""
calendar "$ics" "$event"
poll "the event in reminders.json" file_has "$reminders" "Llamar al fontanero"
has_window "Wobblet Bubble" && fail "a bubble before the event's time"
echo 660 >"$WOBBLET_CLOCK_SKEW_FILE"
poll "the event's bubble" has_window "Wobblet Bubble"
click_hecho "$(window_id "Wobblet Bubble")"
poll "the completion in reminders.json" file_has "$reminders" '"done_at": "2'
poll "every bubble gone" no_bubble
cp "$reminders" "$work/before-bad"

# --- 2. half written: nothing changes, and the pet says so
head -c 60 "$ics" >"$ics.tmp" && mv "$ics.tmp" "$ics"
poll "the pet's word on the bad file" has_window "Wobblet Bubble"
kill -0 "$pid" || fail "the program ended over a half-written calendar"
cmp -s "$reminders" "$work/before-bad" || fail "a half-written calendar changed reminders.json"

# --- 3. removed with the file
calendar "$ics" ""
poll "the event gone from reminders.json" not_in "$reminders" "Llamar al fontanero"
file_has "$reminders" "Hecho a mano" || fail "the hand-made reminder went with the calendar"
echo "watched_calendar: ok"
