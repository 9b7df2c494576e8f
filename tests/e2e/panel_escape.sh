#!/usr/bin/env bash
# The reminders panel closed with Escape, then the HUD's gear, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/panel_escape.sh build/bin/wobblet
# Three times over: a double click on the pet opens the panel, Escape closes it, and the gear
# (third button of the status strip, x 109) opens the settings, which Escape closes again.
# Then the same with the panel opened from the strip's clock and closed with its window's
# close button.
set -euo pipefail

bin=${1:?usage: panel_escape.sh PATH/TO/wobblet}
E2E_NAME=panel_escape
source "$(dirname "$0")/lib.sh"
export XDG_CONFIG_HOME=$work/config

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
poll "the pet to rest" settled "$pet"

panel_gone() { ! has_window "Recordatorios del slime"; }
settings_gone() { ! has_window "Ajustes de Wobblet"; }
gear_opens_settings() {
    point_at "$pet" 117 12
    xdotool click 1
    poll "the settings dialog ($1)" has_window "Ajustes de Wobblet"
    poll "the settings to take the focus ($1)" active_is "Ajustes de Wobblet"
    xdotool key Escape
    poll "the settings to close ($1)" settings_gone
}

for round in 1 2 3; do
    read -r _ _ pet_w pet_h < <(geometry "$pet")
    point_at "$pet" $((pet_w / 2)) $((pet_h - 20))
    xdotool click --repeat 2 --delay 60 1
    poll "the panel (round $round)" has_window "Recordatorios del slime"
    poll "the panel to take the focus (round $round)" active_is "Recordatorios del slime"
    xdotool key Escape
    poll "the panel to close with Escape (round $round)" panel_gone
    gear_opens_settings "after Escape, round $round"
done

open_panel "$pet"
wmctrl -c "Recordatorios del slime"
poll "the panel to close with its close button" panel_gone
gear_opens_settings "after the close button"
echo "panel_escape: ok"
