#!/usr/bin/env bash
# The reminders panel, its editor and the settings dialog of the real program in a test
# desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/panels.sh build/bin/wobblet [SCREENSHOT_DIR]
# 1. The HUD's clock button opens the panel; "Nuevo" opens the editor; a reminder typed in
#    with a due time one minute ahead shows in the table and in reminders.json.
# 2. The gear opens the settings; scale 3 redraws the pet larger at its anchor.
# 3. The reminder's bubble fires when it falls due.
# 4. After "Cerrar", a double click on the pet opens the panel again.
set -euo pipefail

bin=${1:?usage: panels.sh PATH/TO/wobblet [SCREENSHOT_DIR]}
shots=${2:-}
E2E_NAME=panels
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$WOBBLET_DATA_DIR/reminders.json" <<'JSON'
[
  {"id": "e2e", "text": "Regar las plantas", "due": "2030-01-07T09:00:00",
   "repeat": {"kind": "weekly", "every": 1, "weekdays": [0, 3]}}
]
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r _ _ pet_w pet_h < <(geometry "$pet")

# --- 1. the clock button opens the panel, "Nuevo" the editor
open_panel "$pet"
due=$(($(date +%s) + 60))
due_iso=$(date -d "@$due" '+%Y-%m-%dT%H:%M:00')
fill_new_reminder "Llamar a Ana" "$due"
shot editor "$(window_id "Nuevo recordatorio")"
accept_editor
poll "the reminder in reminders.json" file_has "$WOBBLET_DATA_DIR/reminders.json" '"text": "Llamar a Ana"'
file_has "$WOBBLET_DATA_DIR/reminders.json" "\"due\": \"$due_iso\"" || fail "due time is not $due_iso"
# The new reminder is the table's first row (the earliest): see the panel's screenshot.
shot panel "$panel"

# --- 2. the gear (third button, x 109): scale 3, the pet grows at its anchor
read -r before_x before_y _ before_h < <(geometry "$pet")
point_at "$pet" 117 12
xdotool click 1
poll "the settings dialog" has_window "Ajustes de Wobblet"
poll "the settings to take the focus" active_is "Ajustes de Wobblet"
shot settings "$(window_id "Ajustes de Wobblet")"
# Posicion, Pantalla, then Escala del sprite in the focus order.
xdotool key Tab Tab ctrl+a
xdotool type 3
xdotool key Return
grown() {
    local x y w h
    read -r x y w h < <(geometry "$pet")
    ((h > before_h && x == before_x && y + h == before_y + before_h))
}
poll "the pet to grow at its anchor" grown
file_has "$WOBBLET_DATA_DIR/settings.json" '"scale": 3' || fail "scale 3 was not saved"

# --- 3. the bubble when the reminder falls due (up to a minute and a bit)
bound=90 poll "the reminder's bubble" has_window "Wobblet Bubble"
[[ -n $shots ]] && import -window root "$shots/panel-bubble.png"

# --- 4. "Cerrar", then a double click on the pet's body
click_panel_button last
panel_gone() { ! has_window "Recordatorios del slime"; }
poll "the panel to close" panel_gone
read -r _ _ pet_w pet_h < <(geometry "$pet")
point_at "$pet" $((pet_w / 2)) $((pet_h - 20))
xdotool click --repeat 2 --delay 60 1
poll "the panel again" has_window "Recordatorios del slime"
echo "panels: ok"
