#!/usr/bin/env bash
# The real program in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/app_lifecycle.sh build/bin/wobblet
# 1. A due reminder speaks in a bubble; "Hecho" rewards the pet and marks the reminder done.
# 2. "Salir" from the pet's menu saves both files and ends with status 0.
# 3. SIGTERM ends it the same way.
# 4. Without its artwork the program says why in a dialog and ends with a non-zero status.
set -euo pipefail

bin=${1:?usage: app_lifecycle.sh PATH/TO/wobblet}
E2E_NAME=app_lifecycle
source "$(dirname "$0")/lib.sh"
gone() { ! kill -0 "$pid" 2>/dev/null; }

# A pet that stays where it is, so clicks find it.
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"

# --- 1. a due reminder, answered with "Hecho"
cat >"$WOBBLET_DATA_DIR/reminders.json" <<'JSON'
[
  {"id": "e2e", "text": "Regar las plantas", "due": "2020-01-01T09:00:00"}
]
JSON
"$bin" >"$work/app.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
poll "the reminder's bubble" has_window "Wobblet Bubble"
click_hecho "$(window_id "Wobblet Bubble")"
poll "the reward in state.json" file_has "$WOBBLET_DATA_DIR/state.json" '"exp": 10'
poll "the completion in reminders.json" file_has "$WOBBLET_DATA_DIR/reminders.json" '"done_at": "2'

# --- 2. "Salir" from the pet's own menu (right click on its body)
# Just after "Hecho" the pet's window can be unviewable for a moment.
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r px py pw ph < <(geometry "$pet")
xdotool mousemove $((px + pw / 2)) $((py + ph - 14))
# The pet lets clicks through until its hit test sees the pointer over its body.
poll "the pet to take the pointer" pointer_is "$pet" "$(frame_of "$pet")"
xdotool click 3
poll "the pet's menu" popup_menu_id
# "Salir" is the menu's last entry.
xdotool key Up Return
poll "the program to end" gone
wait "$pid" && status=0 || status=$?
pid=""
((status == 0)) || fail "exit status $status after Salir"
[[ -s $WOBBLET_DATA_DIR/settings.json ]] || fail "settings.json was not written"
file_has "$WOBBLET_DATA_DIR/state.json" '"exp": 10' || fail "state.json lost the reward"

# --- 3. ended from outside (a session logging out): saved like "Salir"
rm -f "$WOBBLET_DATA_DIR/settings.json"
"$bin" >"$work/term.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
kill -TERM "$pid"
poll "the program to end" gone
wait "$pid" && status=0 || status=$?
pid=""
((status == 0)) || fail "exit status $status after SIGTERM"
[[ -s $WOBBLET_DATA_DIR/settings.json ]] || fail "settings.json was not written at SIGTERM"

# --- 4. no artwork beside the program
mkdir -p "$work/bare"
cp "$bin" "$work/bare/wobblet"
rm -rf "$WOBBLET_DATA_DIR" "$XDG_RUNTIME_DIR"/*
"$work/bare/wobblet" >"$work/bare.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the error dialog" has_window Wobblet
grep -q "slime" "$work/bare.log" || fail "the reason was not printed"
# The dialog takes the focus once the window manager maps it: answer until it has gone.
answer_and_gone() {
    xdotool key Return
    gone
}
poll "the program to end" answer_and_gone
wait "$pid" && status=0 || status=$?
pid=""
((status != 0)) || fail "start-up without artwork ended with status 0"
[[ ! -e $WOBBLET_DATA_DIR/state.json ]] || fail "a file was written by a failed start"

echo "app_lifecycle: ok"
