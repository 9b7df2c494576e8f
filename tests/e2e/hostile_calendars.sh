#!/usr/bin/env bash
# Calendars built to hurt, imported by the real program, inside a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/hostile_calendars.sh build/bin/wobblet
# Without a pet and through a running one, each hostile file is refused or read at once, with
# a Spanish reason and status 1 (or read, with status 0), libical's own messages never on the
# terminal and reminders.json untouched by a refused file. The pet never dies, answers other
# commands while it reads a large calendar, and starts with a hostile watched calendar.
set -euo pipefail

bin=${1:?usage: hostile_calendars.sh PATH/TO/wobblet}
E2E_NAME=hostile_calendars
source "$(dirname "$0")/lib.sh"
reminders=$WOBBLET_DATA_DIR/reminders.json
cals=$work/cals
mkdir -p "$cals"

python3 - "$cals" <<'PY'
import sys
d = sys.argv[1]
def cal(body):
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//h//ES\r\n" + body + "END:VCALENDAR\r\n"
def ev(uid, lines=""):
    return f"BEGIN:VEVENT\r\nUID:{uid}\r\nDTSTART:20400101T100000Z\r\nSUMMARY:{uid}\r\n{lines}END:VEVENT\r\n"
def write(name, text):
    with open(f"{d}/{name}", "w", newline="") as f:
        f.write(text)
n = 400000
write("nested.ics", cal("BEGIN:VEVENT\r\n" * n + "END:VEVENT\r\n" * n))
write("nestedcal.ics", "BEGIN:VCALENDAR\r\n" * n + "END:VCALENDAR\r\n" * n)
write("spin.ics", cal("BEGIN:VEVENT\r\nUID:s@h\r\nDTSTART:20260101T000000Z\r\n"
                      "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:x\r\nEND:VEVENT\r\n"))
write("secondly.ics", cal("".join(
    f"BEGIN:VEVENT\r\nUID:s{i}@h\r\nDTSTART:20260101T000000Z\r\n"
    f"RRULE:FREQ=SECONDLY;INTERVAL={i % 50 + 2};UNTIL=20600101T000000Z\r\nSUMMARY:s{i}\r\nEND:VEVENT\r\n"
    for i in range(1000))))
write("many.ics", cal("".join(ev(f"m{i}") for i in range(250000))))
write("reminders.ics", cal("".join(ev(f"r{i}") for i in range(10001))))
write("bad.ics", "BEGIN:VCALENDAR\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
# Past the size: 10^6 future events, about 70 MB.
with open(f"{d}/huge.ics", "w", newline="") as f:
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//h//ES\r\n")
    for i in range(1000000):
        f.write(ev(f"h{i}"))
    f.write("END:VCALENDAR\r\n")
# Large but within the limits: 5000 events with long descriptions, about 40 MB.
with open(f"{d}/large.ics", "w", newline="") as f:
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//h//ES\r\n")
    for i in range(5000):
        f.write(ev(f"l{i}", "DESCRIPTION:" + "d" * 8000 + "\r\n"))
    f.write("END:VCALENDAR\r\n")
PY

# run STATUS FILE REASON: `wobblet import FILE` ends with STATUS within the bound, and says
# REASON (on stderr for a failure, on stdout otherwise) and nothing else.
run() {
    local want=$1 file=$2 reason=$3 status=0
    timeout "$bound" "$bin" import "$cals/$file" >"$work/out" 2>"$work/err" || status=$?
    ((status == want)) || fail "import $file ended with $status, not $want: $(cat "$work/out" "$work/err")"
    local said=$work/out
    ((want == 0)) || said=$work/err
    grep -qF -- "$reason" "$said" || fail "import $file did not say «$reason»: $(cat "$work/out" "$work/err")"
    if ((want != 0)); then
        [[ $(wc -l <"$work/err") == 1 && $(head -c 16 "$work/err") == "wobblet import: " ]] ||
            fail "import $file said more than its reason: $(cat "$work/err")"
    fi
    ! grep -q "icalparser\|libical" "$work/out" "$work/err" || fail "libical spoke on the terminal"
}
# Every refused file leaves reminders.json as it was.
refused() {
    local before
    before=$(md5sum "$reminders" 2>/dev/null || echo none)
    run 1 "$@"
    [[ $(md5sum "$reminders" 2>/dev/null || echo none) == "$before" ]] || fail "a refused $2 changed reminders.json"
}

every_case() {
    refused nested.ics "más de 10 niveles"
    refused nestedcal.ics "más de 10 niveles"
    refused bad.ics "no es un calendario iCalendar"
    refused huge.ics "pesa más de 64 MB"
    refused many.ics "más de 200 000 componentes"
    refused reminders.ics "más de 10 000 recordatorios"
    run 0 spin.ics "Importados 0 recordatorios (0 actualizados, 1 omitido)"
    run 0 secondly.ics "Importados 1000 recordatorios ("
}

# --- without a pet
every_case
echo "hostile_calendars: refused or read without a pet"

# --- through the pet
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
"$bin" >"$work/pet.log" 2>&1 &
pet=$!
e2e_pids+=("$pet")
poll "the pet's window" has_window Wobblet
poll "the pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
every_case
kill -0 "$pet" || fail "the pet died"
# A large calendar read by the pet while it answers another command.
timeout "$bound" "$bin" import "$cals/large.ics" >"$work/large.out" 2>&1 &
importing=$!
timeout "$bound" "$bin" list >"$work/list.out" 2>&1 || fail "the pet did not answer while importing: $(cat "$work/list.out")"
wait "$importing" || fail "the large import failed: $(cat "$work/large.out")"
grep -q "Importados 5000 recordatorios" "$work/large.out" || fail "the large import said: $(cat "$work/large.out")"
kill -0 "$pet" || fail "the pet died"
! grep -q "icalparser" "$work/pet.log" || fail "libical spoke on the pet's terminal"
kill "$pet"
wait "$pet" || true
echo "hostile_calendars: refused or read through the pet"

# --- a hostile watched calendar at start: the pet starts, answers and stays
for file in nested.ics spin.ics; do
    python3 - "$WOBBLET_DATA_DIR/settings.json" "$cals/$file" <<'PY'
import json, sys
json.dump({"wander": False, "calendar_file": sys.argv[2]}, open(sys.argv[1], "w"))
PY
    "$bin" >"$work/watched.log" 2>&1 &
    pet=$!
    e2e_pids+=("$pet")
    poll "the pet's window with $file watched" has_window Wobblet
    poll "the pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
    timeout "$bound" "$bin" list >"$work/list.out" 2>&1 || fail "the pet watching $file did not answer"
    kill -0 "$pet" || fail "the pet watching $file died"
    kill "$pet"
    wait "$pet" || true
    poll "the pet to close" sh -c "! xdotool search --onlyvisible --name '^Wobblet\$' >/dev/null"
done
echo "hostile_calendars: ok"
