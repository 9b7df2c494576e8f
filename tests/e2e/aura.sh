#!/usr/bin/env bash
# The level-up aura of the real program (DISPLAY set), over a plain window that reports clicks:
#   scripts/test-desktop run [--no-compositor] -- tests/e2e/aura.sh build/bin/wobblet CATCHER SHOTS [bare]
# With the "levelup" debug flag a level-up comes every 6 s. Checks: the aura's window stands
# over the pet's feet and changes the screen there; a click through it reaches the window
# below while it plays; it takes no focus and has no taskbar entry. Without a compositor
# ("bare") its clear pixels show what lies beneath instead of black. With one, a screenshot
# of the aura on the panel goes to SHOTS/aura.png.
set -euo pipefail

bin=${1:?usage: aura.sh WOBBLET CATCHER SHOTS [bare]}
catcher_bin=${2:?}
shots=${3:?}
mode=${4:-composited}
E2E_NAME=aura_$mode
E2E_BOUND_SECONDS=${E2E_BOUND_SECONDS:-30}
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
active() { xdotool getactivewindow 2>/dev/null || echo none; }
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
xsetroot -solid '#5a7d9a'

# A focused plain window over the lower part of the screen, under the pet and its aura.
"$catcher_bin" --catcher 0 100 "$screen_w" $((screen_h - 130)) >"$work/catcher.log" 2>&1 &
e2e_pids+=($!)
poll "the catcher" has_window catcher
catcher=$(window_id catcher)
catcher_frame=$(frame_of "$catcher")
xdotool windowactivate --sync "$catcher" || true
poll "the catcher to be active" test "$(active)" = "$catcher"

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
WOBBLET_DEBUG=levelup "$bin" >"$work/app.log" 2>&1 &
e2e_pids+=($!)
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r px py pw ph < <(geometry "$pet")

# The aura's art: 72 x 108 frames drawn at scale 2, floor line at row 100.
fx_w=144 fx_h=216 ground_py=200
sprite_x=$((px + (pw - 72) / 2))
want_x=$((sprite_x - 36))
want_y=$((py + ph - ground_py))
region="${fx_w}x${fx_h}+${want_x}+${want_y}"

# The same region without the aura, taken while none plays.
has_no_fx() { [[ -z $(window_id "Wobblet FX") ]]; }
poll "no aura" has_no_fx
import -window root "$work/before.png"
convert "$work/before.png" -crop "$region" +repage "$work/before-crop.png"

# A point inside the aura's rectangle but outside the pet's window, over the catcher.
click_x=$((want_x + 8))
click_y=$((want_y + 8))
((click_y < py)) || fail "no room above the pet for a click through the aura"
xdotool mousemove "$click_x" "$click_y"

clicked=no
for attempt in 1 2 3 4; do
    poll "the aura (attempt $attempt)" has_window "Wobblet FX"
    fx=$(window_id "Wobblet FX")
    # One frame on screen, taken at once: the aura lasts about one second.
    import -window root "$work/with.png"
    # The pointer is over the aura, yet X hands it to the catcher; the click is done while
    # the aura still shows (checked after), else the next level-up tries again.
    if pointer_is "$catcher_frame" "$catcher"; then
        xdotool click 1
        if ! has_no_fx; then
            clicked=yes
            break
        fi
    fi
    poll "the aura to end" has_no_fx
done
[[ $clicked == yes ]] || fail "no click went through a showing aura"
poll "the catcher to get the click" file_has "$work/catcher.log" "caught $click_x $click_y"

read -r fx_x fx_y fx_gw fx_gh < <(geometry "$fx")
[[ "$fx_x $fx_y $fx_gw $fx_gh" == "$want_x $want_y $fx_w $fx_h" ]] ||
    fail "aura at $fx_x $fx_y ${fx_gw}x$fx_gh, expected $want_x $want_y ${fx_w}x$fx_h over the feet"

convert "$work/with.png" -crop "$region" +repage "$work/with-crop.png"
changed=$(compare -metric AE "$work/before-crop.png" "$work/with-crop.png" null: 2>&1 || true)
((changed > 200)) || fail "the aura changed only $changed pixels of its region"

# No focus taken, no taskbar or pager entry.
[[ $(active) == "$catcher" ]] || fail "the aura or the pet took the focus"
xprop -id "$fx" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR || fail "the aura has a taskbar entry"

if [[ $mode == bare ]]; then
    # Clear pixels (the corners of every frame) show what lies beneath, not a black box.
    for corner in "0 0" "$((fx_w - 1)) 0" "0 $((fx_h - 1))" "$((fx_w - 1)) $((fx_h - 1))" "4 40" "$((fx_w - 5)) 40"; do
        read -r cx cy <<<"$corner"
        before=$(convert "$work/before-crop.png" -format "%[pixel:p{$cx,$cy}]" info:)
        with=$(convert "$work/with-crop.png" -format "%[pixel:p{$cx,$cy}]" info:)
        [[ $before == "$with" ]] || fail "clear pixel $cx,$cy of the aura shows $with instead of $before"
    done
    black=$(convert "$work/with-crop.png" -fill white +opaque black -fill black -opaque black \
        -format "%[fx:int(w*h*(1-mean)+0.5)]" info:)
    black_before=$(convert "$work/before-crop.png" -fill white +opaque black -fill black -opaque black \
        -format "%[fx:int(w*h*(1-mean)+0.5)]" info:)
    ((black - black_before < 50)) || fail "$((black - black_before)) more black pixels with the aura: a black box"
    cp "$work/with.png" "$shots/aura-bare.png"
else
    # The aura on the panel, for the docs: the pet, the aura and the panel's band.
    convert "$work/with.png" -crop "320x260+$((want_x - 88))+$((screen_h - 260))" +repage "$shots/aura.png"
fi
echo "$E2E_NAME: ok"
