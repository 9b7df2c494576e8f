#!/usr/bin/env bash
# The real program kept in step with a CalDAV server, in a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/sync_reminder.sh build/bin/wobblet [SCREENSHOT_DIR [keyring|dialog]]
# A radicale of its own, the account set with `wobblet sync --configurar`; its password kept
# in a private Secret Service ("keyring", the default), or with no credential store at all
# ("dialog": the pet asks for it once, and it is typed into the pet's dialog). Another device
# (python3-caldav) adds a task due in a minute;
# the pet brings it in, its bubble shows when it falls due (a skewed clock stands for the
# wait), "Hecho" completes it, and the other device then reads the task as COMPLETED.
set -euo pipefail
mode=${3:-keyring}
[[ $mode != keyring || -n ${WOBBLET_KEYRING_SESSION:-} ]] || exec "$(dirname "$0")/keyring_session.sh" "$0" "$@"

bin=${1:?usage: sync_reminder.sh PATH/TO/wobblet [SCREENSHOT_DIR [keyring|dialog]]}
shots=${2:-}
E2E_NAME=sync_reminder_$mode
source "$(dirname "$0")/lib.sh"
# Typed into a dialog, a password of plain letters: xdotool types a letter the keyboard map
# lacks (ñ) through a key it maps on the fly, which a busy X server can take before the map.
[[ $mode == keyring ]] || sync_password='clave de prueba 7'
source "$(dirname "$0")/sync_lib.sh"
# The password's dialog, as a name for xdotool's search (a pattern).
asking='Sincronizar \(CalDAV\)'
# No store: no session bus answers.
[[ $mode == keyring ]] || export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
bound=40
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"
reminders=$WOBBLET_DATA_DIR/reminders.json
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"

start_radicale
configure_pet
if [[ $mode == dialog ]]; then
    grep -q "no hay almacén de contraseñas" "$work/configure.log" || fail "no word of the missing store"
fi

# The other device's task, due a minute from now.
due=$(date -d '+1 minute' '+%Y%m%dT%H%M%S')
other add movil-1 "Llamar al dentista" "$due" "el de la calle Mayor" >/dev/null

# completed_there UID: the other device reads the task as COMPLETED, its own text kept.
completed_there() {
    server_tasks | $sync_python -c '
import json, sys
t = {x["uid"]: x for x in json.load(sys.stdin)}.get(sys.argv[1])
sys.exit(0 if t and t["status"] == "COMPLETED" and t["description"] == "el de la calle Mayor" else 1)' "$1"
}
# reminder_bubble: a bubble at rest with a row of buttons (a reminder's); $bubble is it.
reminder_bubble() {
    local b h
    b=$(window_id "Wobblet Bubble") || return 1
    settled "$b" || return 1
    read -r _ _ _ h < <(geometry "$b")
    ((h > 80)) || return 1
    bubble=$b
}

"$bin" >"$work/app.log" 2>&1 &
e2e_pids+=("$!")
poll "the pet's window" has_window Wobblet
if [[ $mode == dialog ]]; then
    # Asked once, at the first sync.
    poll "the password's dialog" has_window "$asking"
    poll "the dialog to take the focus" active_is "Sincronizar (CalDAV)"
    shot sync-password "$(window_id "$asking")"
    xdotool type --delay 20 "$sync_password"
    xdotool key Return
fi
# The sync at start brings the task in, as a reminder of its own.
poll "the other device's task in reminders.json" reminder_in "Llamar al dentista"
"$bin" sync --estado | grep -q "Tareas sincronizadas: 1" || fail "the sync does not count the task"

# A minute and a half later, for the pet: the task is due and its bubble shows.
echo 90 >"$WOBBLET_CLOCK_SKEW_FILE"
poll "the reminder's bubble" reminder_bubble
[[ $(window_id "Wobblet Bubble") == "$bubble" ]] || fail "another bubble came first"
shot "sync-reminder-bubble-$mode" "$bubble"
click_hecho "$bubble"
poll "the reminder completed in reminders.json" done_in "Llamar al dentista"
# The pet sends the completion a moment after the change (with the password it was told).
poll "the task COMPLETED for the other device" completed_there movil-1
! has_window "$asking" || fail "the password was asked again"
echo "ok"
