#!/usr/bin/env bash
# Calendars in the Windows program under wine, on Spanish time (wine takes its zone from TZ;
# the program reads the zone from Windows), in a test desktop:
#   scripts/test-desktop run -- tests/e2e/windows/calendar.sh DIST PREFIX
# 1. `wobblet import` of the README's example and of a calendar of rules, zones and to-dos, on
#    1 March 2027 at 10:00, gives the records Linux gives (tests/e2e/calendar/*.expected.json,
#    which calendar_import.sh checks on Linux), with CR LF line ends.
# 2. A watched calendar file: its event becomes a reminder whose bubble shows at its time.
set -euo pipefail

dist=${1:?usage: calendar.sh DIST PREFIX}
prefix=${2:?}
E2E_NAME=wine_calendar
source "$(dirname "$0")/lib.sh"
calendars=$(cd "$(dirname "$0")/../calendar" && pwd)
export TZ=Europe/Madrid
skew_file="$work/skew"
WOBBLET_CLOCK_SKEW_FILE=$(win_path "$skew_file")
export WOBBLET_CLOCK_SKEW_FILE
# skew_to LOCAL: the program's clock reads LOCAL (Madrid) now.
skew_to() { echo $(($(date -d "$1" +%s) - $(date +%s))) >"$skew_file"; }

# --- 1. the command line's import
for name in readme rules; do
    rm -f "$data"/*
    skew_to '2027-03-01 10:00:00'
    cp "$calendars/$name.ics" "$work/$name.ics"
    status=0
    timeout "$bound" wine "$dist/wobblet.exe" import "$(win_path "$work/$name.ics")" >"$work/$name.out" 2>&1 ||
        status=$?
    ((status == 0)) || { cat "$work/$name.out"; fail "wobblet import $name.ics ended with $status"; }
    crlf "$data/reminders.json" || fail "$name: reminders.json has no CR LF line ends"
    python3 "$calendars/compare.py" "$calendars/$name.expected.json" "$data/reminders.json" ||
        fail "$name.ics: not the records Linux makes"
done

# --- 2. a watched calendar file fires its bubble
rm -f "$data"/*
skew_to '2027-03-01 10:00:00'
ics="$work/agenda.ics"
python3 -c 'import json, sys; print(json.dumps({"wander": False, "calendar_file": sys.argv[1]}))' \
    "$(win_path "$ics")" >"$data/settings.json"
printf '[{"id": "hand", "text": "Hecho a mano", "due": "2099-01-01T09:00:00"}]' >"$data/reminders.json"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//ES\r\nBEGIN:VEVENT\r\nUID:cita@e2e\r\nDTSTART;TZID=Europe/Madrid:20270301T101000\r\nSUMMARY:Llamar al fontanero\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$ics.tmp"
start_pet app.log
poll "the pet's window" has_window Wobblet
mv "$ics.tmp" "$ics"
poll "the event as a reminder" file_has "$data/reminders.json" '"due": "2027-03-01T10:10:00"'
file_has "$data/reminders.json" "Llamar al fontanero" || fail "the event's text is not in reminders.json"
no_bubble() { ! has_window "Wobblet Bubble"; }
no_bubble || fail "a bubble before the event's time"
skew_to '2027-03-01 10:10:30'
poll "the event's bubble" has_window "Wobblet Bubble"
echo "$E2E_NAME: ok"
