#!/usr/bin/env bash
# The tray icon of the real program in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/tray.sh build/bin/wobblet [menu|click]
# menu:  the icon sits in the panel's system tray and its right click opens the shared menu,
#        filled afresh before each opening: food won from a reminder after start-up can be
#        fed from it, and "Jugar" > "Piedra, papel o tijera" starts a match.
# click: a plain click on the icon opens the reminders panel.
set -euo pipefail

bin=${1:?usage: tray.sh PATH/TO/wobblet [menu|click]}
mode=${2:-menu}
E2E_NAME=tray_$mode
source "$(dirname "$0")/lib.sh"

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
# Hungry and without food; a reminder due brings some.
echo '{"hunger": 40.0}' >"$WOBBLET_DATA_DIR/state.json"
if [[ $mode == menu ]]; then
    cat >"$WOBBLET_DATA_DIR/reminders.json" <<'JSON'
[{"id": "e2e", "text": "Regar las plantas", "due": "2020-01-01T09:00:00"}]
JSON
fi
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=($!)
poll "the pet's window" has_window Wobblet
poll "the tray icon in the panel" tray_icon_id
icon=$(tray_icon_id)
read -r ix iy iw ih < <(geometry "$icon")
# The panel is 30 pixels tall at the screen's bottom.
screen_h=$(xwininfo -root | awk '/Height/{print $2}')
((iy >= screen_h - 30 && iy + ih <= screen_h)) || fail "the tray icon is at y $iy, not in the panel"

xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2))
case $mode in
menu)
    poll "the reminder's bubble" has_window "Wobblet Bubble"
    click_hecho "$(window_id "Wobblet Bubble")"
    poll "the reward in state.json" file_has "$WOBBLET_DATA_DIR/state.json" '"exp": 10'
    # "Alimentar" > its first food: there was none when the menu was built.
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
    poll "the tray's menu" popup_menu_id
    xdotool key Down Right Return
    poll "the food eaten" satiety_above 55
    # Once the thanks have gone, a match from the tray's menu brings its first question.
    no_bubble() { ! has_window "Wobblet Bubble"; }
    poll "the bubbles to go" no_bubble
    xdotool click 3
    poll "the tray's menu" popup_menu_id
    xdotool key Down Down Right Return
    poll "the match's first question" has_window "Wobblet Bubble"
    ;;
click)
    xdotool click 1
    poll "the reminders panel" has_window "Recordatorios del slime"
    ;;
*) fail "unknown mode $mode" ;;
esac

echo "tray $mode: ok"
