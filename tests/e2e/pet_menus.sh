#!/usr/bin/env bash
# The pet's menus with the real program in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/pet_menus.sh build/bin/wobblet SHOTS_DIR
# 1. A right click on the pet opens the shared menu; "Alimentar" > its first food feeds.
# 2. The HUD's plate button opens the food menu under it; a food raises satiety in state.json.
# 3. "Jugar" > "Piedra, papel o tijera" is played to its end with clicks on the bubbles'
#    buttons; the final bubble appears and state.json counts the win or the loss.
# 4. With WOBBLET_DEBUG=play a match starts by itself after start-up.
set -euo pipefail

bin=${1:?usage: pet_menus.sh PATH/TO/wobblet SHOTS_DIR}
shots=${2:?usage: pet_menus.sh PATH/TO/wobblet SHOTS_DIR}
E2E_NAME=pet_menus
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
state=$WOBBLET_DATA_DIR/state.json

no_menu() { ! popup_menu_id; }
# The work area's bottom edge (above the panel).
work_bottom=$(xprop -root _NET_WORKAREA | awk -F'[=,]' '{print $3 + $5}')
# menu_at X Y: a menu opened with its top-left corner at (X, Y), or, too tall to fit below
# it, pushed up onto the work area's bottom edge with its left edge kept.
menu_at() {
    local m mx my mw mh
    m=$(popup_menu_id) || return 1
    read -r mx my mw mh < <(geometry "$m")
    ((mx == $1)) && ((my == $2 || (my < $2 && my + mh == work_bottom)))
}

# A pet that stays where it is, hungry, with two berries and a bread.
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$state" <<'JSON'
{"hunger": 40.0, "inventory": {"berry": 2, "bread": 1}}
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=($!)
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r px py pw ph < <(geometry "$pet")

# --- 1. the right-click menu: its first entry is "Alimentar", whose first food is the berry
open_pet_menu "$pet"
xdotool key Down Right
sleep 0.3 # only for the picture: the submenu has no window of its own to wait for
import -window root "$shots/menu.png"
xdotool key Return
poll "the berry eaten" satiety_above 55
grep -q '"berry": 1' "$state" || fail "the berry was not taken from the inventory"
poll "the menu to close" no_menu

# --- 2. the HUD's plate (its button at 73..88 x 4..19 of the strip) opens the food menu below it
xdotool mousemove $((px + 80)) $((py + 11)) click 1
poll "the food menu under the plate" menu_at $((px + 73)) $((py + 19))
xdotool key Down Return
poll "the second berry eaten" satiety_above 75
grep -q '"berry"' "$state" && fail "the last berry is still in the inventory"
poll "the food menu to close" no_menu

# --- 3. a match from the menu, played with the bubbles' buttons
open_pet_menu "$pet"
xdotool key Down Down Right Return
play_match 1
final=$bubble
# The final bubble stays 6 s; it is taller than a question.
read -r _ _ _ fh < <(geometry "$final")
((fh > 100)) || fail "the final bubble is $fh pixels tall"
sleep 0.3 # only for the picture: the bubble fades in
import -window root "$shots/match.png"
grep -q '"last_play": "2' "$state" || fail "the match's start was not recorded"

# --- 4. the debug flag "play" starts a match by itself shortly after start-up
kill -TERM "${e2e_pids[0]}"
no_pet() { ! has_window Wobblet; }
poll "the program to end" no_pet
poll "the window manager to let go of the pet" forgotten "$pet"
rm -f "$state"
WOBBLET_DEBUG=play "$bin" >"$work/debug.log" 2>&1 &
e2e_pids+=($!)
poll "the pet's window" has_window Wobblet
poll "the question of a match" new_bubble
poll "the bubble to rest" settled "$bubble"
read -r _ _ bw _ < <(geometry "$bubble")
((bw > 200)) || fail "the bubble after start-up is no question (width $bw)"

echo "pet_menus: ok"
