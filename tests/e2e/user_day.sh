#!/usr/bin/env bash
# A user's day with the real program in a test desktop (DISPLAY set), from a fresh data folder:
#   scripts/test-desktop run -- tests/e2e/user_day.sh build/bin/wobblet SHOTS_DIR
# 1. First start: no files until the first save; "Salir" writes both, with their defaults.
# 2. Second start (pet moved aside, no wandering, a little hungry): a reminder typed into the
#    panel's editor fires, bounces at 20 s and walks to the screen's middle at 60 s (a skewed
#    clock); snoozed, it fires again ten minutes later and "Hecho" brings its reward.
# 3. A daily reminder, completed, moves to the next day.
# 4. Food from the HUD's plate, the trick "Saludar" from the right-click menu, a whole match.
# 5. "No molestar" from the tray's menu silences a due reminder; switched off, it speaks.
# 6. A fullscreen window hides the pet; closing it shows the pet again.
# 7. A second start ends with status 0 and the pet answers in a bubble.
# 8. "Salir" saves both files and ends with status 0.
# Minute-long waits go through WOBBLET_CLOCK_SKEW_FILE, seconds added to the clock.
set -euo pipefail

bin=${1:?usage: user_day.sh PATH/TO/wobblet SHOTS_DIR}
shots=${2:?usage: user_day.sh PATH/TO/wobblet SHOTS_DIR}
E2E_NAME=user_day
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
rm -f "$shots"/user_day-*.png "$shots"/user_day-*.json
export XDG_CONFIG_HOME=$work/config
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"
settings=$WOBBLET_DATA_DIR/settings.json
state=$WOBBLET_DATA_DIR/state.json
reminders=$WOBBLET_DATA_DIR/reminders.json

shot() { import -window root "$shots/user_day-$1.png"; }
# On failure, the screen and the data files go beside the screenshots.
fail() {
    import -window root "$shots/user_day-failure.png" || true
    local f
    for f in "$WOBBLET_DATA_DIR"/*.json; do cp "$f" "$shots/user_day-${f##*/}" 2>/dev/null || true; done
    echo "$E2E_NAME: $*" >&2
    describe_windows >&2 || true
    cat "$work"/*.log >&2 2>/dev/null || true
    exit 1
}
gone() { ! kill -0 "$pid" 2>/dev/null; }
no_bubble() { ! has_window "Wobblet Bubble"; }
no_menu() { ! popup_menu_id; }
no_pet() { ! has_window Wobblet; }
# number FILE KEY: a number field of a JSON file as the program writes it (one per line).
number() { grep -o "\"$2\": [0-9.e+-]*" "$1" | head -1 | awk '{print $2}'; }
skew() { echo "$1" >"$WOBBLET_CLOCK_SKEW_FILE"; }
start() {
    "$bin" >>"$work/app.log" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    poll "the pet's window" has_window Wobblet
    pet=$(window_id Wobblet)
}
# quit: "Salir", the right-click menu's last entry; the program ends with status 0.
quit() {
    open_pet_menu "$pet"
    xdotool key Up Return
    poll "the program to end" gone
    local status=0
    wait "$pid" || status=$?
    ((status == 0)) || fail "exit status $status after Salir"
    # As a user would, the next start waits until the window manager has let go of this pet.
    poll "the window manager to let go of the pet" forgotten "$pet"
}
# tray_menu: the tray icon's right-click menu.
tray_menu() {
    local icon ix iy iw ih
    icon=$(tray_icon_id)
    read -r ix iy iw ih < <(geometry "$icon")
    xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
    poll "the tray's menu" popup_menu_id
}
# reminder_bubble: a new bubble with a row of buttons (taller than a plain line, which the
# pet's idle chatter may put up meanwhile) is showing, at rest; $bubble is it.
reminder_bubble() {
    local b h
    b=$(window_id "Wobblet Bubble") || return 1
    [[ $b != "$bubble" ]] && settled "$b" || return 1
    read -r _ _ _ h < <(geometry "$b")
    ((h > 80)) || return 1
    bubble=$b
}
read -r screen_w _ < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
middle=$((screen_w / 2))
# off_middle: how far the pet's centre is from the screen's middle.
off_middle() {
    local x w
    read -r x _ w _ < <(geometry "$pet")
    local d=$((x + w / 2 - middle))
    echo $((d < 0 ? -d : d))
}

# --- 1. first start: nothing written until the first save
start
[[ ! -e $state && ! -e $settings ]] || fail "files written at start-up: $(ls "$WOBBLET_DATA_DIR")"
poll "the tray icon" tray_icon_id
shot first-start
quit
[[ -s $state && -s $settings ]] || fail "Salir did not write both files"
file_has "$settings" '"wander": true' || fail "settings.json lacks the default wander"
file_has "$settings" '"anchor_x": 0.5' || fail "settings.json lacks the default anchor"
file_has "$state" '"level": 1' || fail "state.json lacks the first level"
file_has "$state" '"exp": 0' || fail "state.json lacks the starting experience"

# --- 2. the next start: a reminder typed into the panel
# Kept at the left, so the walk to the middle shows, and asking for no games (its invitations
# would come between the reminders); hungry enough to eat later.
sed -i -e 's/"wander": true/"wander": false/' -e 's/"anchor_x": 0.5/"anchor_x": 0.15/' \
    -e 's/"ask_to_play": true/"ask_to_play": false/' "$settings"
sed -i 's/"hunger": [0-9.e+-]*/"hunger": 60.0/' "$state"
file_has "$settings" '"anchor_x": 0.15' && file_has "$settings" '"ask_to_play": false' && file_has "$state" '"hunger": 60.0' || fail "could not edit the files"
t0=$(date +%s)
# A daily reminder due in half an hour and a single one in an hour and a half.
daily_due=$(date -d "@$((t0 + 1800))" '+%Y-%m-%dT%H:%M:00')
next_day=$(date -d "$(date -d "@$((t0 + 1800))" '+%Y-%m-%d') +1 day" '+%Y-%m-%d')T${daily_due#*T}
quiet_due=$(date -d "@$((t0 + 5400))" '+%Y-%m-%dT%H:%M:00')
cat >"$reminders" <<JSON
[
  {"id": "daily", "text": "Tomar la pastilla 💊", "due": "$daily_due", "repeat": {"kind": "daily", "every": 1}},
  {"id": "quiet", "text": "Llamar al dentista", "due": "$quiet_due"}
]
JSON
start
read -r _ _ pet_w _ < <(geometry "$pet")
((pet_w > 0)) || fail "the pet has no width"

# The HUD's clock button opens the panel; "Nuevo" the editor. The editor takes minutes: the
# reminder falls due within the next one and a half.
open_panel "$pet"
due=$(($(date +%s) + 90))
fill_new_reminder "Sacar la basura" "$due"
accept_editor
poll "the reminder in reminders.json" file_has "$reminders" '"text": "Sacar la basura"'
file_has "$reminders" "\"due\": \"$(date -d "@$due" '+%Y-%m-%dT%H:%M:00')\"" || fail "the due time was not saved"
click_panel_button last
panel_gone() { ! has_window "Recordatorios del slime"; }
poll "the panel to close" panel_gone

# It fires, bounces at 20 s and walks to the middle at 60 s: the nag's clock moves on through
# the skew, 22 s at once and then past the minute.
bound=120 poll "the reminder's bubble" reminder_bubble
start_off=$(off_middle)
((start_off > screen_w / 5)) || fail "the pet starts only $start_off pixels off the middle"
skew 22
# Two reminder ticks (one a second) on the skewed clock: the pet bounces where it stands.
stays_until=$((SECONDS + 2))
while ((SECONDS < stays_until)); do
    (($(off_middle) == start_off)) || fail "the pet moved before a minute had passed"
    sleep 0.2
done
shot bounce
skew 62
near_middle() { (($(off_middle) < pet_w)); }
bound=90 poll "the pet at the middle" near_middle
shot chase

# "Posponer 10 min", then ten minutes later the reminder speaks again; "Hecho" rewards it.
poll "the bubble to rest" settled "$bubble"
click_snooze "$bubble"
poll "the snooze in reminders.json" file_has "$reminders" '"snooze_until": "2'
poll "the bubble to go" no_bubble
skew 722 # ten minutes past the snooze, which the clock already 62 s ahead set
poll "the reminder again" reminder_bubble
click_hecho "$bubble"
poll "the reward in state.json" file_has "$state" '"exp": 10'
file_has "$reminders" '"done_at": "2' || fail "the reminder was not marked done"

# --- 3. the daily reminder, done, moves to the next day
poll "the thanks to go" no_bubble
skew 1900
poll "the daily reminder" reminder_bubble
click_hecho "$bubble"
poll "the daily reminder moved on" file_has "$reminders" "\"due\": \"$next_day\""
file_has "$reminders" "\"due\": \"$daily_due\"" && fail "the daily reminder kept its old due time"

# --- 4. food from the HUD's plate (its button at 73..88 x 4..19 of the strip)
poll "the thanks to go" no_bubble
poll "the food won" grep -q '"inventory": {' "$state"
hunger=$(number "$state" hunger)
point_at "$pet" 80 11
xdotool click 1
poll "the food menu" popup_menu_id
shot plate-menu
xdotool key Down Return
poll "the food eaten" satiety_above "$hunger"
poll "the menu to close" no_menu

# The trick "Saludar" (open from the first level): "Trucos" is the third entry; it earns 1.
poll "the bubbles to go" no_bubble
exp=$(number "$state" exp)
level=$(number "$state" level)
open_pet_menu "$pet"
xdotool key Down Down Down Right
sleep 0.3 # only for the picture: the submenu has no window of its own to wait for
shot tricks-menu
xdotool key Return
tricked() { [[ $(number "$state" exp) != "$exp" || $(number "$state" level) != "$level" ]]; }
poll "the trick's experience" tricked
poll "the menu to close" no_menu

# A match: "Jugar" > "Piedra, papel o tijera", answered until it ends.
poll "the bubbles to go" no_bubble
open_pet_menu "$pet"
xdotool key Down Down Right Return
play_match 1
sleep 0.3 # only for the picture: the bubble fades in
shot match

# --- 5. "No molestar" (the tray menu's entry before "Salir") keeps a due reminder quiet
poll "the match's end to go" no_bubble
tray_menu
xdotool key Up Up Return
poll "the menu to close" no_menu
skew 5500
# The reminder is due now; for a few seconds nothing speaks.
quiet_until=$((SECONDS + 5))
while ((SECONDS < quiet_until)); do
    no_bubble || fail "a bubble spoke while the pet was not to be disturbed"
    sleep 0.2
done
tray_menu
xdotool key Up Up Return
poll "the reminder once disturbing is allowed" reminder_bubble
click_hecho "$bubble"
quiet_done() { python3 -c 'import json,sys; r={x["id"]: x for x in json.load(open(sys.argv[1]))}; sys.exit("done_at" not in r["quiet"])' "$reminders"; }
poll "the quiet reminder done" quiet_done

# --- 6. a fullscreen window on the pet's monitor hides it (the check runs every 2 s)
poll "the thanks to go" no_bubble
xmessage -title wobblet-e2e-video "Video" >/dev/null 2>&1 &
video=$!
e2e_pids+=("$video")
poll "the video window" has_window wobblet-e2e-video
wmctrl -a wobblet-e2e-video
poll "the video window to be active" active_is wobblet-e2e-video
wmctrl -r wobblet-e2e-video -b add,fullscreen
poll "the pet to hide" no_pet
shot fullscreen
kill "$video"
poll "the pet back" has_window Wobblet
pet=$(window_id Wobblet)

# --- 7. a second start hands over: status 0, and the pet says it is here
poll "the bubbles to go" no_bubble
status=0
timeout "$bound" "$bin" >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "the second start ended with status $status"
poll "the pet's answer" new_bubble
shot second-launch
kill -0 "$pid" || fail "the first pet died"

# --- 8. "Salir" saves both files
rm -f "$settings" "$state"
quit
[[ -s $settings && -s $state ]] || fail "Salir did not write both files"
file_has "$settings" '"anchor_x": 0.15' || fail "settings.json lost the anchor"
grep -Eq '"play_(wins|losses)": 1' "$state" || fail "state.json lost the match"
echo "user_day: ok"
