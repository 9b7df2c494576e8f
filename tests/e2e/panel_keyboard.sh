#!/usr/bin/env bash
# The reminders panel from the keyboard alone, in the real program in a test desktop
# (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/panel_keyboard.sh build/bin/wobblet [SCREENSHOT_DIR]
# From the quick-add line, Tab enters the table; Enter there opens the editor on the row;
# Tab leaves the table for "Nuevo" at once (no walk from cell to cell); Delete on a row asks
# "¿Borrar …?" and Enter on the question deletes it.
set -euo pipefail

bin=${1:?usage: panel_keyboard.sh PATH/TO/wobblet [SCREENSHOT_DIR]}
shots=${2:-}
E2E_NAME=panel_keyboard
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config
reminders=$WOBBLET_DATA_DIR/reminders.json

# text_of ID: the reminder's text in reminders.json ("" when it is not there).
text_of() {
    python3 -c 'import json,sys; print(next((r["text"] for r in json.load(open(sys.argv[1])) if r["id"] == sys.argv[2]), ""))' \
        "$reminders" "$1" 2>/dev/null
}
text_is() { [[ $(text_of "$1") == "$2" ]]; }

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$reminders" <<'JSON'
[
  {"id": "luz", "text": "Pagar la luz", "due": "2030-01-08T09:00:00"},
  {"id": "plantas", "text": "Regar las plantas", "due": "2030-01-07T09:00:00"}
]
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
open_panel "$pet"

# Into the table: its first row ("Regar las plantas", the earliest) is the current one.
# Enter opens it in the editor, whose text is typed over.
xdotool key Tab
xdotool key Return
poll "the editor on the row" has_window "Recordatorio"
poll "the editor to take the focus" active_is "Recordatorio"
shot keyboard-editor "$(window_id "Recordatorio")"
xdotool key ctrl+a
xdotool type --delay 20 "Regar el huerto"
xdotool key Return
poll "the edit in reminders.json" text_is plantas "Regar el huerto"
text_is luz "Pagar la luz" || fail "Enter opened another row"
poll "the panel to take the focus back" active_is "Recordatorios del slime"

# Tab leaves the table for "Nuevo": Space presses it.
xdotool key Tab space
poll "the new reminder's editor" has_window "Nuevo recordatorio"
poll "the new editor to take the focus" active_is "Nuevo recordatorio"
xdotool key Escape
new_gone() { ! has_window "Nuevo recordatorio"; }
poll "the new editor to close" new_gone
poll "the panel to take the focus again" active_is "Recordatorios del slime"

# Back into the table (Shift+Tab), then Delete on its row asks first; Enter answers yes.
xdotool key shift+Tab Delete
poll "the question" has_window "Borrar recordatorio"
poll "the question to take the focus" active_is "Borrar recordatorio"
shot keyboard-question "$(window_id "Borrar recordatorio")"
xdotool key Return
poll "the row's reminder deleted" text_is plantas ""
text_is luz "Pagar la luz" || fail "Delete removed another reminder"
echo "panel_keyboard: ok"
