# Shared by the end-to-end scripts of the real program (sourced, not run). Before sourcing,
# set E2E_NAME; it makes $work, the program's own data and runtime folders, and removes
# them on exit (plus killing the PIDs listed in the array e2e_pids).
[[ -n ${DISPLAY:-} ]] || {
    echo "$E2E_NAME: no DISPLAY" >&2
    exit 1
}
bound=${E2E_BOUND_SECONDS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/wobblet-$E2E_NAME.XXXXXX")
e2e_pids=()
e2e_cleanup() {
    local p
    for p in "${e2e_pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap e2e_cleanup EXIT

# Nothing of the user's is touched and no other pet answers.
export WOBBLET_DATA_DIR=$work/data
export XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=xcb
mkdir -p "$WOBBLET_DATA_DIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# describe_windows: the program's windows (name, map state, place) and the active window, for
# a failure's report.
describe_windows() {
    local w active
    for w in $(xdotool search --class wobblet 2>/dev/null); do
        echo "window $w \"$(xdotool getwindowname "$w" 2>/dev/null)\" $(xwininfo -id "$w" 2>/dev/null |
            awk '/Map State/{m=$NF} /Override Redirect/{o=$NF} END{print m, "override-redirect " o}') at $(geometry "$w")"
    done
    active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | grep -o '0x[0-9a-f]*') || {
        echo "no active window"
        return 0
    }
    echo "active window $active \"$(xdotool getwindowname "$active" 2>/dev/null)\" at $(geometry "$active" 2>/dev/null)" \
        "$(xprop -id "$active" _NET_WM_STATE 2>/dev/null)"
}

fail() {
    echo "$E2E_NAME: $*" >&2
    # What the screen showed when it failed, where the test keeps screenshots.
    [[ -z ${shots:-} ]] || import -window root "$shots/$E2E_NAME-failed.png" 2>/dev/null || true
    describe_windows >&2 || true
    cat "$work"/*.log >&2 2>/dev/null || true
    exit 1
}

# poll DESCRIPTION COMMAND...: retries COMMAND every 50 ms within the bound.
poll() {
    local what=$1
    shift
    local deadline=$((SECONDS + bound))
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# in_tray ID: the window is embedded in a panel: a tray icon. The walk up stops at the root
# window: xprop given the root's parent (0x0) waits for a window to be picked with the mouse.
in_tray() {
    local w=$1 i
    for i in 1 2 3; do
        w=$(xwininfo -tree -id "$w" 2>/dev/null |
            awk '/Parent window id/ && !/the root window/{print $4}')
        [[ $w == 0x* && $w != 0x0 ]] || return 1
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DOCK && return 0
    done
    return 1
}
# window_id NAME: the first visible window of that name, the program's tray icon left out: it
# is named after the program too, and it can be mapped before the pet is. (Only an
# override-redirect window can be one; under wine every window of the program is such a
# window.) xdotool's search fails outright when a window vanishes while it walks the tree (a
# bubble closing), so a failed search is retried.
window_id() {
    local try id
    for try in 1 2 3 4 5; do
        for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
            if xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes'; then
                in_tray "$id" && continue
            fi
            echo "$id"
            return 0
        done
        sleep 0.05
    done
    return 1
}
has_window() { [[ -n $(window_id "$1") ]]; }
# forgotten ID: the window manager no longer lists the window as one it manages, as it does a
# moment after the window's program has ended (a busy one later). A program started before
# then may be given the same window id, and the window manager's late clean-up of the old
# window then acts on the new one: openbox moves it to the old frame's place.
forgotten() { ! xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -qw "$(printf '0x%x' "$1")"; }
# tray_icon_id: the program's icon in the panel's system tray.
tray_icon_id() {
    local w
    for w in $(xdotool search --onlyvisible --class wobblet 2>/dev/null); do
        in_tray "$w" && echo "$w" && return 0
    done
    return 1
}
# popup_menu_id: an open menu of the program (an override-redirect window, like the tray icon).
popup_menu_id() {
    local w
    for w in $(xdotool search --onlyvisible --class wobblet 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        in_tray "$w" || {
            echo "$w"
            return 0
        }
    done
    return 1
}
# geometry ID: "X Y W H" of a window.
geometry() {
    xwininfo -id "$1" |
        awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}'
}
# The window manager's frame around a window.
frame_of() { xwininfo -tree -id "$1" | awk '/Parent window id/{print $4}'; }
file_has() { grep -q -- "$2" "$1"; }
# pointer_is ID [ID2]: the window under the pointer (X's answer honours input shapes).
pointer_is() {
    local w
    w=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')
    ((w == $1 || w == ${2:-$1}))
}
# satiety_above N: state.json holds a satiety (its "hunger") above N.
satiety_above() {
    local h
    h=$(grep -o '"hunger": [0-9.e+-]*' "$WOBBLET_DATA_DIR/state.json" | awk '{print $2}')
    [[ -n $h ]] && awk -v h="$h" -v n="$1" 'BEGIN { exit !(h > n) }'
}
# The row of a bubble's buttons, counted from the bubble's bottom: its buttons end 44 rows above
# the balloon's last row, which is 15 rows above the window's bottom with the tail below the
# balloon, 7 with the tail above it (a pet on a top panel). This row is inside them either way.
button_row() { echo $(($1 - 43)); }
# click_hecho BUBBLE: the first button of a reminder's bubble, wherever the bubble is now.
click_hecho() {
    local bx by bh
    read -r bx by _ bh < <(geometry "$1")
    xdotool mousemove $((bx + 37)) $((by + $(button_row "$bh"))) click 1
}
# click_snooze BUBBLE: a reminder bubble's second button, "Posponer 10 min", at its row's right end.
click_snooze() {
    local bx by bw bh
    read -r bx by bw bh < <(geometry "$1")
    xdotool mousemove $((bx + bw - 40)) $((by + $(button_row "$bh"))) click 1
}
# open_pet_menu PET: a right click on the pet's body, wherever it stands now; waits for the menu.
open_pet_menu() {
    local px py pw ph
    read -r px py pw ph < <(geometry "$1")
    xdotool mousemove $((px + pw / 2)) $((py + ph - 14))
    # The pet lets clicks through until its hit test sees the pointer over its body.
    poll "the pet to take the pointer" pointer_is "$1" "$(frame_of "$1")"
    xdotool click 3
    poll "the pet's menu" popup_menu_id
}
# settled ID: the window is where it was 100 ms ago.
settled() {
    local a
    a=$(geometry "$1")
    sleep 0.1
    [[ $(geometry "$1") == "$a" ]]
}
# new_bubble: a bubble other than $bubble is showing; $bubble becomes it.
bubble=""
new_bubble() {
    local b
    b=$(window_id "Wobblet Bubble")
    [[ -n $b && $b != "$bubble" ]] || return 1
    bubble=$b
}
# play_match N: answers a started match's questions with "Tijera" and closes each round's
# report until state.json counts N matches won or lost; $bubble is then the final bubble.
play_match() {
    local i bx by bw bh
    for ((i = 0; i < 40; i++)); do
        poll "the next bubble" new_bubble
        grep -Eq "\"play_(wins|losses)\": $1\\b" "$WOBBLET_DATA_DIR/state.json" && return 0
        # A new bubble slides in: read where it rests.
        poll "the bubble to rest" settled "$bubble"
        read -r bx by bw bh < <(geometry "$bubble")
        if ((bw > 200)); then
            # A question: three buttons in a row at the bubble's bottom right; "Tijera" is the last.
            xdotool mousemove $((bx + bw - 26)) $((by + bh - 47)) click 1
        else
            # A round report: a click closes it and the next question comes.
            xdotool mousemove $((bx + bw / 2)) $((by + 20)) click 1
        fi
    done
    fail "the match did not end"
}
# active_is TITLE: the active window has that title.
active_is() { [[ $(xdotool getactivewindow getwindowname 2>/dev/null) == "$1" ]]; }
# point_at PET X Y: the pointer on a point of the pet window, once the pet takes it there.
point_at() {
    local px py
    read -r px py _ _ < <(geometry "$1")
    xdotool mousemove $((px + $2)) $((py + $3))
    poll "the pet to take the pointer" pointer_is "$1" "$(frame_of "$1")"
}
# open_panel PET: the HUD's clock button (16 px square from x 91, y 4) opens the reminders
# panel, which takes the focus; its id goes to $panel.
open_panel() {
    point_at "$1" 99 12
    xdotool click 1
    poll "the panel" has_window "Recordatorios del slime"
    panel=$(window_id "Recordatorios del slime")
    poll "the panel to take the focus" active_is "Recordatorios del slime"
}
# click_panel_button first|last: the first ("Nuevo") or last ("Cerrar") button of the
# panel's bottom row.
click_panel_button() {
    local x y w h
    read -r x y w h < <(geometry "$panel")
    if [[ $1 == first ]]; then x=$((x + 50)); else x=$((x + w - 40)); fi
    xdotool mousemove "$x" $((y + h - 26)) click 1
}
# fill_new_reminder TEXT DUE: "Nuevo" opens the editor; TEXT and the due time DUE (seconds
# since the epoch) are typed in, and the editor is left open.
fill_new_reminder() {
    click_panel_button first
    poll "the editor" has_window "Nuevo recordatorio"
    poll "the editor to take the focus" active_is "Nuevo recordatorio"
    xdotool type --delay 20 "$1"
    xdotool key Tab ctrl+a
    xdotool type --delay 20 "$(date -d "@$2" '+%d/%m/%Y %H:%M')"
}
editor_gone() { ! has_window "Nuevo recordatorio"; }
# accept_editor: Return accepts the editor; waits for it to close.
accept_editor() {
    xdotool key Return
    poll "the editor to close" editor_gone
}

# shot NAME WINDOW: the window with its frame in $shots/NAME.png, when the script was given
# a folder for screenshots ($shots set and not empty).
shot() {
    [[ -n ${shots:-} ]] || return 0
    mkdir -p "$shots"
    local x y w h
    read -r x y w h < <(geometry "$(frame_of "$2")")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$shots/$1.png"
}
