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
# Screenshots of a failed run are kept beside the others; a silent exit names its line.
trap 'for f in "$work"/*.png; do [[ -e $f ]] && cp "$f" "$shots/aura-$mode-failed-${f##*/}"; done; e2e_cleanup' EXIT
trap 'echo "$E2E_NAME: failed at line $LINENO" >&2' ERR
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

fx_id() { xdotool search --name '^Wobblet FX$' 2>/dev/null | head -1 || true; }
has_fx_window() { [[ -n $(fx_id) ]]; }
poll "the first level-up's aura" has_fx_window
fx=$(fx_id)
# showing: prints the aura's "X Y W H" and succeeds while it is mapped. The aura shows for
# about a second every 6 s and every step here is a separate X client, so each check is
# made against the window's own map state and retried at the next level-up.
showing() {
    xwininfo -id "$fx" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width/{w=$NF} /Height/{h=$NF} /Map State: IsViewable/{v=1} END{print x, y, w, h; exit !v}'
}
now_ms() { date +%s%3N; }
attempts_until=$((SECONDS + 60))

# The region without the aura but with the level-up's bubble, which outlives the aura.
bubble_without_aura() { has_window "Wobblet Bubble" && ! showing >/dev/null; }
poll "the bubble without the aura" bubble_without_aura
import -window root "$work/before.png"
visible_h=$((fx_h < screen_h - want_y ? fx_h : screen_h - want_y))
region="${fx_w}x${visible_h}+${want_x}+${want_y}"
convert "$work/before.png" -crop "$region" +repage "$work/before-crop.png"

# A point inside the aura's rectangle, beside the pet's window and below its bubble, over
# the catcher (which ends 30 rows above the screen's bottom, at the panel).
click_x=$((want_x + 3))
click_y=$((screen_h - 50))
((click_x < px && click_y >= want_y && click_y > py)) || fail "no point of the aura lies over the catcher alone"
xdotool mousemove "$click_x" "$click_y"

# Over the feet: the window's place while it shows.
until fx_geometry=$(showing); do
    ((SECONDS < attempts_until)) || fail "the aura never showed"
    sleep 0.02
done
[[ $fx_geometry == "$want_x $want_y $fx_w $fx_h" ]] ||
    fail "aura at $fx_geometry, expected $want_x $want_y $fx_w $fx_h over the feet"

# It changes the screen there: screenshots taken while it shows, against the one without.
# Comparing takes longer than the aura shows, so one showing's screenshots are taken first
# and compared after; else each showing would be caught at its first, smallest frames.
gold_changed() {
    convert "$work/before-crop.png" "$1" \
        -fx 'abs(u.r-v.r)+abs(u.g-v.g)+abs(u.b-v.b) > 0.1 && v.r > 0.7 && v.r - v.b > 0.35' \
        -format '%[fx:int(mean*w*h+0.5)]' info:
}
changed=0
until ((changed > 300)); do
    ((SECONDS < attempts_until)) || fail "no screenshot with the aura (at most $changed pixels changed)"
    if showing >/dev/null; then
        shots_taken=0
        while ((shots_taken < 8)) && showing >/dev/null; do
            import -window root "$work/shot-$shots_taken.png"
            shots_taken=$((shots_taken + 1))
        done
        for ((i = 0; i < shots_taken; i++)); do
            convert "$work/shot-$i.png" -crop "$region" +repage "$work/shot-$i-crop.png"
            # Pixels that changed and are now the aura's gold: the pet's own animation and the
            # bubble do not count.
            n=$(gold_changed "$work/shot-$i-crop.png")
            if ((n > changed)); then
                changed=$n
                mv "$work/shot-$i.png" "$work/with.png"
                mv "$work/shot-$i-crop.png" "$work/with-crop.png"
            fi
        done
        rm -f "$work"/shot-*.png
    else
        sleep 0.02
    fi
done

# A click through it reaches the catcher: X gives the pointer to the catcher while the aura
# shows before and after the click, within one showing (under a second).
clicked=no
until [[ $clicked == yes ]]; do
    ((SECONDS < attempts_until)) || fail "no click went through a showing aura"
    t0=$(now_ms)
    if showing >/dev/null && pointer_is "$catcher_frame" "$catcher"; then
        xdotool click 1
        if showing >/dev/null && (($(now_ms) - t0 < 900)); then
            clicked=yes
        fi
    else
        sleep 0.02
    fi
done
poll "the catcher to get the click" file_has "$work/catcher.log" "caught $click_x $click_y"

# No focus taken, no taskbar or pager entry.
[[ $(active) == "$catcher" ]] || fail "the aura or the pet took the focus"
# The window manager drops the states of a hidden window: asked while the aura shows.
skip_seen=no
until [[ $skip_seen == yes ]]; do
    ((SECONDS < attempts_until)) || fail "the aura has a taskbar entry"
    if showing >/dev/null; then
        states=$(xprop -id "$fx" _NET_WM_STATE)
        if showing >/dev/null; then
            [[ $states == *_NET_WM_STATE_SKIP_TASKBAR* ]] || fail "the aura shows without skipping the taskbar: $states"
            skip_seen=yes
        fi
    else
        sleep 0.02
    fi
done

if [[ $mode == bare ]]; then
    # Clear pixels (the corners of every frame) show what lies beneath, not a black box.
    for corner in "0 0" "$((fx_w - 1)) 0" "0 100" "$((fx_w - 1)) 100" "2 $((visible_h - 40))"; do
        read -r cx cy <<<"$corner"
        before=$(convert "$work/before-crop.png" -format "%[pixel:p{$cx,$cy}]" info:)
        with=$(convert "$work/with-crop.png" -format "%[pixel:p{$cx,$cy}]" info:)
        [[ $before == "$with" ]] || fail "clear pixel $cx,$cy of the aura shows $with instead of $before"
    done
    # No black box: counted in the band beside the pet, which the bubble never covers
    # (without a compositor it shows as a black box of its own while it moves in).
    band="${fx_w}x$((screen_h - 30 - py))+0+$((py - want_y))"
    black_in() {
        convert "$1" -crop "$band" +repage -fill white +opaque black -fill black -opaque black \
            -format "%[fx:int(w*h*(1-mean)+0.5)]" info:
    }
    black=$(black_in "$work/with-crop.png")
    black_before=$(black_in "$work/before-crop.png")
    # A box would blacken most of the band. A few hundred pixels are sparkles caught between
    # a new frame's shape and its paint, which a screenshot can take (a known flicker).
    band_area=$((fx_w * (screen_h - 30 - py)))
    ((black - black_before < band_area / 10)) ||
        fail "$((black - black_before)) more black pixels with the aura (of $band_area): a black box"
    cp "$work/with.png" "$shots/aura-bare.png"
else
    # The aura on the panel, for the docs: the pet, the aura and the panel's band.
    convert "$work/with.png" -crop "320x260+$((want_x - 88))+$((screen_h - 260))" +repage "$shots/aura.png"
fi
rm -f "$work"/*.png
echo "$E2E_NAME: ok"
