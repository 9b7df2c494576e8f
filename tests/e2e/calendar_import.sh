#!/usr/bin/env bash
# `wobblet import` on Spanish time, on 1 March 2027 at 10:00, of the README's example and of a
# calendar of rules, zones and to-dos: the records in tests/e2e/calendar/*.expected.json,
# which the Windows program must give too (windows/calendar.sh).
#   tests/e2e/calendar_import.sh build/bin/wobblet
set -euo pipefail

bin=${1:?usage: calendar_import.sh PATH/TO/wobblet}
E2E_NAME=calendar_import
source "$(dirname "$0")/lib.sh"
calendars=$(cd "$(dirname "$0")/calendar" && pwd)
export TZ=Europe/Madrid
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
for name in readme rules; do
    rm -f "$WOBBLET_DATA_DIR"/*
    echo $(($(date -d '2027-03-01 10:00:00' +%s) - $(date +%s))) >"$WOBBLET_CLOCK_SKEW_FILE"
    "$bin" import "$calendars/$name.ics" >"$work/$name.out" 2>&1 || { cat "$work/$name.out"; fail "import $name.ics"; }
    python3 "$calendars/compare.py" "$calendars/$name.expected.json" "$WOBBLET_DATA_DIR/reminders.json" ||
        fail "$name.ics: not the expected records"
done
echo "$E2E_NAME: ok"
