#!/usr/bin/env bash
# The real program on a panel (DISPLAY set), beside a focused plain window:
#   scripts/test-desktop run [--top] [--no-compositor] -- tests/e2e/pet_on_panel.sh build/bin/wobblet
#       CATCHER SHOTS [bottom|top] [composited|bare]
# CATCHER is the e2e helper that shows a plain window and reports the clicks it gets; SHOTS is
# the folder for the screenshot; "bare" says the desktop runs no compositor. Checks: the pet
# stands on the panel's band, whole on the screen (on a top panel it hangs from the screen's
# top edge); its reminder bubble opens beside it (above it, or below it on a top panel) with
# the tail pointing at it, shows nothing but its balloon around it (no black box without a
# compositor), and it and its button take no focus; a click on a clear pixel reaches the
# window below, one on the body pets the slime; the status strip's plate, clock and gear
# open their menu and dialogs; a drag moves it and stores anchor_x; the pet's window is never
# the active one.
set -euo pipefail

bin=${1:?usage: pet_on_panel.sh WOBBLET CATCHER SHOTS [bottom|top] [composited|bare]}
catcher_bin=${2:?}
shots=${3:?}
panel=${4:-bottom}
look=${5:-composited}
E2E_NAME=pet_on_panel_$panel
[[ $look == bare ]] && E2E_NAME+=_bare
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
    # Taller than the panel, it hangs from the screen's top edge: the status strip lies over the
    # panel, the pet below it, all of it on the screen.
    ((py == 0)) || fail "the pet's top row is $py, not the screen's top"
else
    ((py + ph - 1 == screen_h - 1)) || fail "bottom row $((py + ph - 1)) is not the panel's bottom row"
fi

# pixel X Y: the colour on the screen there, as #RRGGBB.
pixel() { import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1; }
balloon='#DCF8C6'
# The bubble beside the pet, its tail pointing at the sprite's centre column: above the pet on
# a bottom panel, below it on a top one, where there is no room above.
poll "the bubble to rest" settled "$bubble"
read -r bx by bw bh < <(geometry "$bubble")
centre=$((px + pw / 2))
if [[ $panel == top ]]; then
    ((by >= py + ph)) || fail "the bubble (top row $by) is not below the pet (bottom row $((py + ph - 1)))"
    # The tail rises from the balloon's top edge, 14 rows down the window, to row 6.
    tail=$((by + 11))
else
    ((by + bh <= py)) || fail "the bubble (bottom row $((by + bh - 1))) is not above the pet (top row $py)"
    tail=$((by + bh - 12))
fi
[[ $(pixel "$centre" "$tail") == "$balloon" ]] ||
    fail "the bubble's tail does not point at the pet: $(pixel "$centre" "$tail") at $centre,$tail"
# Around the balloon only what lies below shows (the same as just beside the bubble): with or
# without a compositor, no black box.
for corner in "$((bx + 2)) $((by + 2))" "$((bx + bw - 3)) $((by + 2))" "$((bx + 2)) $((by + bh - 3))" \
    "$((bx + bw - 3)) $((by + bh - 3))"; do
    read -r x y <<<"$corner"
    beside=$((x < bx + bw / 2 ? bx - 6 : bx + bw + 5))
    [[ $(pixel "$x" "$y") == "$(pixel "$beside" "$y")" ]] ||
        fail "the bubble's corner $x,$y shows $(pixel "$x" "$y"), beside it $(pixel "$beside" "$y")"
done
import -window root "$shots/${E2E_NAME/pet_on_panel/app}.png"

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

# The status strip's buttons are within reach: the plate opens the food menu, the clock the
# reminders panel, the gear the settings.
point_at "$pet" 81 12
xdotool click 1
poll "the food menu" popup_menu_id
xdotool key Escape
no_menu() { ! popup_menu_id; }
poll "the food menu to close" no_menu
for button in "99 Recordatorios del slime" "117 Ajustes de Wobblet"; do
    read -r x title <<<"$button"
    point_at "$pet" "$x" 12
    xdotool click 1
    poll "$title" has_window "$title"
    poll "$title to take the focus" active_is "$title"
    xdotool key Escape
    closed() { ! has_window "$title"; }
    poll "$title to close" closed
done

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
