#!/usr/bin/env bash
# Calendars in the Windows program under wine, on Spanish time (wine takes its zone from TZ;
# the program reads the zone from Windows), in a test desktop:
#   scripts/test-desktop run -- tests/e2e/windows/calendar.sh DIST PREFIX SHOTS STYLES_EXE
# 1. `wobblet import` of the README's example and of a calendar of rules, zones and to-dos, on
#    1 March 2027 at 10:00, gives the records Linux gives (tests/e2e/calendar/*.expected.json,
#    which calendar_import.sh checks on Linux), with CR LF line ends.
# 2. A watched calendar file: its event becomes a reminder whose bubble shows at its time.
# 3. The panel's "Importar calendario…" opens Windows' file dialog ("Importar calendario");
#    the file chosen there becomes reminders and the panel shows the summary.
set -euo pipefail

dist=${1:?usage: calendar.sh DIST PREFIX SHOTS STYLES_EXE}
prefix=${2:?}
shots=${3:?}
styles_exe=${4:?}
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

# --- 3. the panel's import, through Windows' file dialog
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
no_pet() { ! has_window Wobblet; }
poll "the pet to go" no_pet
rm -f "$data"/*
skew_to '2027-03-01 10:00:00'
printf '{"wander": false}' >"$data/settings.json"
printf '[]' >"$data/reminders.json"
cp "$calendars/readme.ics" "$work/agenda.ics"
start_pet panel.log
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r _ _ pw ph < <(geometry "$pet")
point_at "$pet" $((pw / 2)) $((ph - 14))
poll "the pet to take clicks on its body" has_styles Wobblet $overlay $WS_EX_TRANSPARENT
xdotool click --repeat 2 --delay 80 1
poll "the reminders panel" has_window "Recordatorios del slime"
panel=$(window_id "Recordatorios del slime")
poll "the panel to rest" settled "$panel"
# The bottom row's buttons, left to right, as they stand on screen: the runs of one row of
# pixels that differ from the panel's background; "Importar calendario…" is the fifth (after
# Nuevo, Editar, Completar and Borrar).
read -r x y w h < <(geometry "$panel")
row=$((y + h - 23))
read -r left right < <(import -window root -crop "${w}x1+${x}+${row}" +repage txt:- 2>/dev/null | python3 -c '
import sys
cols = [(int(l.split(",")[0]), l.split()[2]) for l in sys.stdin if not l.startswith("#")]
runs, start = [], None
for x, c in cols:
    if c != cols[0][1] and start is None:
        start = x
    elif c == cols[0][1] and start is not None:
        runs.append((start, x - 1))
        start = None
print(*runs[4])
')
xdotool mousemove $((x + (left + right) / 2)) "$row" click 1
poll "Windows' file dialog" has_window "Importar calendario"
import -window root "$shots/wine-import-dialog.png"
xdotool type --delay 20 "$(win_path "$work/agenda.ics")"
xdotool key Return
poll "the imported reminders" file_has "$data/reminders.json" '"text": "Gimnasio"'
python3 "$calendars/compare.py" "$calendars/readme.expected.json" "$data/reminders.json" ||
    fail "the panel's import: not the records of the command line"
import -window root "$shots/wine-import-done.png"
echo "$E2E_NAME: ok"
