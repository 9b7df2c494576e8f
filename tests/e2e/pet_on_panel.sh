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
[[ -n ${DISPLAY:-} ]] || {
    echo "pet_on_panel: no DISPLAY" >&2
    exit 1
}
bound=${E2E_BOUND_SECONDS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/wobblet-panel.XXXXXX")
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

export WOBBLET_DATA_DIR=$work/data
export XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=xcb
mkdir -p "$WOBBLET_DATA_DIR" "$shots"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "pet_on_panel ($panel): $*" >&2
    cat "$work"/*.log >&2 2>/dev/null || true
    exit 1
}
poll() {
    local what=$1
    shift
    local deadline=$((SECONDS + bound))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.05
    done
}
window_id() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
has_window() { [[ -n $(window_id "$1") ]]; }
geometry() {
    xwininfo -id "$1" |
        awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'
}
file_has() { grep -q -- "$2" "$1"; }
active() { xdotool getactivewindow 2>/dev/null || echo none; }
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')

# A focused plain window over the lower part of the screen, under the pet.
"$catcher_bin" --catcher 0 100 "$screen_w" $((screen_h - 130)) >"$work/catcher.log" 2>&1 &
pids+=($!)
poll "the catcher" has_window catcher
catcher=$(window_id catcher)
xdotool windowactivate --sync "$catcher" || true
poll "the catcher to be active" test "$(active)" = "$catcher"

echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
cat >"$WOBBLET_DATA_DIR/reminders.json" <<'JSON'
[{"id": "e2e", "text": "Estirar la espalda 🙆", "due": "2020-01-01T09:00:00"}]
JSON
"$bin" >"$work/app.log" 2>&1 &
pids+=($!)
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
frame=$(xwininfo -tree -id "$pet" | awk '/Parent window id/{print $4}')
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
read -r bx by _ _ < <(geometry "$bubble")
xdotool mousemove $((bx + 37)) $((by + 39)) click 1
poll "the reminder to be done" file_has "$WOBBLET_DATA_DIR/reminders.json" '"done_at": "2'
[[ $(active) == "$catcher" ]] || fail "clicking the bubble's button took the focus"

pointer_is() {
    local w
    w=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
    ((w == $1 || w == ${2:-$1}))
}
if [[ $panel == bottom ]]; then
    # A clear pixel between the strip and the slime lets the click through to the catcher.
    xdotool mousemove $((px + 6)) $((py + 30))
    poll "the pointer to pass through" pointer_is "$(xwininfo -tree -id "$catcher" | awk '/Parent window id/{print $4}')" "$catcher"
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
echo "pet_on_panel ($panel): ok"
