#!/usr/bin/env bash
# The real program on a panel (DISPLAY set), beside a focused plain window:
#   scripts/test-desktop run [--top] -- tests/e2e/pet_on_panel.sh build/bin/wobblet CATCHER SHOTS [top]
# CATCHER is the e2e helper that shows a plain window and reports the clicks it gets; SHOTS is
# the folder for the screenshot. Checks: the pet stands on the panel's band; its reminder
# bubble and the bubble's button take no focus; a click on a clear pixel reaches the window
# below, one on the body pets the slime; a drag moves it and stores anchor_x; the pet's
# window is never the active one.
set -euo pipefail

bin=${1:?usage: pet_on_panel.sh WOBBLET CATCHER SHOTS [top]}
catcher_bin=${2:?}
shots=${3:?}
panel=${4:-bottom}
E2E_NAME=pet_on_panel_$panel
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
active() { xdotool getactivewindow 2>/dev/null || echo none; }
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')

# A focused plain window over the lower part of the screen, under the pet.
"$catcher_bin" --catcher 0 100 "$screen_w" $((screen_h - 130)) >"$work/catcher.log" 2>&1 &
e2e_pids+=($!)
poll "the catcher" has_window catcher
catcher=$(window_id catcher)
xdotool windowactivate --sync "$catcher" || true
poll "the catcher to be active" test "$(active)" = "$catcher"

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$WOBBLET_DATA_DIR/reminders.json" <<'JSON'
[{"id": "e2e", "text": "Estirar la espalda 🙆", "due": "2020-01-01T09:00:00"}]
JSON
"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=($!)
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
frame=$(frame_of "$pet")
poll "the reminder's bubble" has_window "Wobblet Bubble"
bubble=$(window_id "Wobblet Bubble")

# Standing on the panel's band: a 30-pixel tint2 panel at the bottom or the top.
read -r px py pw ph < <(geometry "$pet")
if [[ $panel == top ]]; then
    # Openbox keeps a few rows of every managed window inside the work area.
    ((py + ph - 1 >= 29 && py + ph - 1 <= 39)) || fail "bottom row $((py + ph - 1)) is not on the top panel"
else
    ((py + ph - 1 == screen_h - 1)) || fail "bottom row $((py + ph - 1)) is not the panel's bottom row"
fi
import -window root "$shots/app-$panel.png"

[[ $(active) == "$catcher" ]] || fail "the bubble took the focus"
click_hecho "$bubble"
poll "the reminder to be done" file_has "$WOBBLET_DATA_DIR/reminders.json" '"done_at": "2'
[[ $(active) == "$catcher" ]] || fail "clicking the bubble's button took the focus"

if [[ $panel == bottom ]]; then
    # A clear pixel between the strip and the slime lets the click through to the catcher.
    xdotool mousemove $((px + 6)) $((py + 30))
    poll "the pointer to pass through" pointer_is "$(frame_of "$catcher")" "$catcher"
    xdotool click 1
    poll "the catcher to get the click" file_has "$work/catcher.log" "caught $((px + 6)) $((py + 30))"
fi

# The body takes the click: a petting, saved at once.
xdotool mousemove $((px + pw / 2)) $((py + ph - 12))
poll "the pet to take the pointer" pointer_is "$pet" "$frame"
xdotool click 1
poll "the petting's experience in state.json" file_has "$WOBBLET_DATA_DIR/state.json" '"exp": 11'

# A drag slides it along the band and remembers where.
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do xdotool mousemove_relative -- 20 0; done
xdotool mouseup 1
poll "anchor_x in settings.json" file_has "$WOBBLET_DATA_DIR/settings.json" '"anchor_x": 0.6'

[[ $(active) != "$pet" && $(active) != "$frame" ]] || fail "the pet became the active window"
echo "$E2E_NAME: ok"
