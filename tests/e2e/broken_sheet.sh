#!/usr/bin/env bash
# The real program with a broken sprite sheet beside it, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/broken_sheet.sh build/bin/wobblet
# 1. A picture whose header says it is too short for the "idle" row: the program says why in
#    a dialog and ends with a non-zero status, and it never made any window but the dialog.
# 2. A picture whose header is whole but whose pixels are cut short: the same dialog and
#    status. Only decoding finds this one, after the pet's window was made and shown; the
#    window check of case 1 sees that window here, so it is known to see one.
set -euo pipefail

bin=${1:?usage: broken_sheet.sh PATH/TO/wobblet}
E2E_NAME=broken_sheet
source "$(dirname "$0")/lib.sh"

# The program beside artwork of its own, its table and the rest as built.
mkdir -p "$work/pet"
cp "$bin" "$work/pet/wobblet"
cp -r "$(dirname "$bin")/assets" "$work/pet/assets"
png=$work/pet/assets/slime.png
whole=$work/whole.png
cp "$png" "$whole"

# dialog_id: the program's error dialog (a dialog window titled "Wobblet", unlike the pet).
dialog_id() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Wobblet$' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo "$w" && return 0
    done
    return 1
}
has_dialog() { [[ -n $(dialog_id) ]]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }
answer_and_gone() {
    xdotool key Return
    gone
}
# X logs every window made on the display while it runs, from before the program starts.
log_windows() {
    xev -root -event substructure -event property >"$1" 2>&1 &
    xev_pid=$!
    e2e_pids+=("$xev_pid")
    listening() {
        xprop -root -f _WOBBLET_E2E 8s -set _WOBBLET_E2E "$RANDOM"
        grep -q _WOBBLET_E2E "$1"
    }
    poll "the window log" listening "$1"
}
# other_windows LOG DIALOG: the windows the dialog's own client made, other than the dialog
# and the toolkit's tiny helpers of a few pixels, never shown (Xvfb gives each client its own
# ids: the bits above the lowest 21).
other_windows() {
    local client=$(($2 >> 21))
    awk '/^CreateNotify/ { getline; print }' "$1" |
        sed -n 's/.*window \(0x[0-9a-f]*\), ([-0-9]*,[-0-9]*), width \([0-9]*\), height \([0-9]*\).*/\1 \2 \3/p' |
        while read -r w width height; do
            ((w >> 21 == client && w != $2 && (width > 15 || height > 15))) && echo "$w ${width}x$height"
        done
    return 0
}

# run_broken CASE: starts the program over $png, waits for its dialog, answers it, and checks
# the status, the printed reason and that nothing was written; $dialog is the dialog's id.
run_broken() {
    rm -rf "$WOBBLET_DATA_DIR" "${XDG_RUNTIME_DIR:?}"/*
    log_windows "$work/$1.xev"
    "$work/pet/wobblet" >"$work/$1.log" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    poll "the error dialog ($1)" has_dialog
    dialog=$(dialog_id)
    poll "the program to end ($1)" answer_and_gone
    wait "$pid" && status=0 || status=$?
    kill "$xev_pid"
    wait "$xev_pid" 2>/dev/null || true
    ((status != 0)) || fail "$1: start-up with a broken sheet ended with status 0"
    [[ ! -e $WOBBLET_DATA_DIR/state.json && ! -e $WOBBLET_DATA_DIR/settings.json ]] ||
        fail "$1: a file was written by a failed start"
}

# --- 1. the header says 20 px high; "idle" is the first row of 36 px cells
convert -size 72x20 xc:green "png:$png"
run_broken short
grep -q "no llega ni a la fila de 'idle' (20 px de alto" "$work/short.log" || fail "short: the reason was not printed"
made=$(other_windows "$work/short.xev" "$dialog")
[[ -z $made ]] || fail "short: windows were made before the error: $made"

# --- 2. a whole header, then pixels cut short
head -c "$(($(stat -c %s "$whole") / 2))" "$whole" >"$png"
run_broken cut
grep -q "no se pudo cargar el sprite sheet" "$work/cut.log" || fail "cut: the reason was not printed"
made=$(other_windows "$work/cut.xev" "$dialog")
[[ -n $made ]] || fail "cut: the pet's window was not seen (the window check sees nothing)"

echo "broken_sheet: ok"
