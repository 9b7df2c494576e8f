#!/usr/bin/env bash
# The dialogs of the real program in Spanish and by keyboard, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/spanish_dialogs.sh build/bin/wobblet SCREENSHOT_DIR [calendar]
# 1. In the editor, Tab goes from "Cuando" to the quick buttons: the third Tab after the date
#    is "+3 h", and Space on it sets the due time three hours from now.
# 2. "Aceptar" with no text (reached by Shift+Tab) warns "Falta el texto"; once the warning
#    is closed, what is typed goes into "Texto".
# 3. "¿Borrar …?" answers to "s", the mnemonic of Qt's Spanish "&Sí".
# 4. The settings read and write numbers with a decimal comma: "7,5" is seven and a half.
# 5. The calendar's file dialogs take Alt+G ("&Guardar") and Alt+A ("&Abrir") (given
#    "calendar": a build with calendar files).
# The screenshots show each dialog in Spanish.
set -euo pipefail

bin=${1:?usage: spanish_dialogs.sh PATH/TO/wobblet SCREENSHOT_DIR [calendar]}
shots=${2:-}
calendar=${3:-}
E2E_NAME=spanish_dialogs
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config
reminders=$WOBBLET_DATA_DIR/reminders.json

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$reminders" <<'JSON'
[
  {"id": "e2e", "text": "Regar las plantas", "due": "2030-01-07T09:00:00",
   "repeat": {"kind": "weekly", "every": 1, "weekdays": [0, 3]}}
]
JSON
# The file dialogs open in the folder the program was started in.
mkdir -p "$work/agendas"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//e2e//ES\r\nBEGIN:VEVENT\r\nUID:dentista@e2e\r\nDTSTART:20300310T100000\r\nSUMMARY:Dentista\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
    >"$work/agendas/dentista.ics"
(cd "$work/agendas" && exec "$bin") >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
open_panel "$pet"

# record TEXT FIELD: FIELD of the reminder whose text is TEXT (nothing while there is none).
record() {
    python3 - "$reminders" "$1" "$2" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1])):
    if r["text"] == sys.argv[2]:
        print(r[sys.argv[3]])
PY
}
saved() { [[ -n $(record "$1" due) ]]; }
# minute_in SECONDS: the local date-time of that moment to the minute, as reminders.json has it.
minute_in() { date -d "@$1" '+%Y-%m-%dT%H:%M:00'; }

# --- 1. Tab from "Cuando" reaches the quick buttons
before=$(date +%s)
fill_new_reminder "Comprar pan" $((before + 2 * 86400))
shot editor-es "$(window_id "Nuevo recordatorio")"
# "+10 min", "+1 h", "+3 h".
xdotool key Tab Tab Tab space
after=$(date +%s)
accept_editor
poll "the reminder typed in" saved "Comprar pan"
due=$(record "Comprar pan" due)
[[ $due == "$(minute_in $((before + 3 * 3600)))" || $due == "$(minute_in $((after + 3 * 3600)))" ]] ||
    fail "the third Tab after the date did not reach \"+3 h\": due $due"

# --- 2. after "Falta el texto", typing goes into "Texto"
click_panel_button first
poll "the editor" has_window "Nuevo recordatorio"
poll "the editor to take the focus" active_is "Nuevo recordatorio"
# From "Texto" backwards: "Cancelar", then "Aceptar".
xdotool key shift+Tab shift+Tab space
poll "the warning" has_window "Falta el texto"
shot falta-el-texto "$(window_id "Falta el texto")"
xdotool key Return
warning_gone() { ! has_window "Falta el texto"; }
poll "the warning to close" warning_gone
poll "the editor to have the focus again" active_is "Nuevo recordatorio"
xdotool type --delay 20 "Leche"
xdotool key Return
poll "the text typed after the warning" saved "Leche"
poll "the editor to close" editor_gone

# --- 3. "¿Borrar …?" in Spanish: "s" is "Sí"
# The table's first row is the earliest reminder: "Leche", ten minutes from now.
saved "Leche" || fail "no reminder to delete"
read -r x y _ h < <(geometry "$panel")
xdotool mousemove $((x + 200)) $((y + 116)) click 1
# "Borrar" is the fourth button of the bottom row (each at least 80 pixels wide, 6 apart).
xdotool mousemove $((x + 12 + 3 * 86 + 40)) $((y + h - 26)) click 1
poll "the question" has_window "Borrar recordatorio"
question=$(window_id "Borrar recordatorio")
shot borrar "$question"
xdotool key s
gone() { [[ -z $(record "Leche" due) ]]; }
poll "\"s\" to delete the reminder" gone
[[ -n $(record "Comprar pan" due) ]] || fail "another reminder went too"

# --- 4. the settings: "7,5" is seven and a half
click_panel_button last
panel_gone() { ! has_window "Recordatorios del slime"; }
poll "the panel to close" panel_gone
point_at "$pet" 117 12
xdotool click 1
poll "the settings dialog" has_window "Ajustes de Wobblet"
poll "the settings to take the focus" active_is "Ajustes de Wobblet"
shot settings-es "$(window_id "Ajustes de Wobblet")"
# Pantalla, Escala del sprite, HUD, Hambre por hora (Color is disabled at level 1).
xdotool key Tab Tab Tab Tab ctrl+a
xdotool type --delay 20 "7,5"
xdotool key Return
poll "the rate in settings.json" file_has "$WOBBLET_DATA_DIR/settings.json" '"hunger_decay_per_hour": 7.5,'

# --- 5. the calendar's file dialogs, by their Spanish mnemonics
if [[ $calendar == calendar ]]; then
    open_panel "$pet"
    read -r x y w h < <(geometry "$panel")
    # "Importar calendario…" and "Exportar calendario…" follow "Borrar", each 139 pixels wide.
    export_x=$((x + 12 + 4 * 86 + 145 + 70))
    import_x=$((x + 12 + 4 * 86 + 70))
    xdotool mousemove "$export_x" $((y + h - 26)) click 1
    poll "the export dialog" has_window "Exportar calendario"
    poll "the export dialog to take the focus" active_is "Exportar calendario"
    shot exportar "$(window_id "Exportar calendario")"
    # The name it suggests, in the folder it was started in.
    xdotool key alt+g
    poll "Alt+G to save the calendar" file_has "$work/agendas/recordatorios.ics" "SUMMARY:Comprar pan"

    xdotool mousemove "$import_x" $((y + h - 26)) click 1
    poll "the import dialog" has_window "Importar calendario"
    poll "the import dialog to take the focus" active_is "Importar calendario"
    shot importar "$(window_id "Importar calendario")"
    xdotool type --delay 10 dentista.ics
    xdotool key alt+a
    poll "Alt+A to import the calendar" saved "Dentista"
fi
echo "spanish_dialogs: ok"
