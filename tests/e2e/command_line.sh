#!/usr/bin/env bash
# The command line of the real program, inside a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/command_line.sh build/bin/wobblet
# Without a pet, each command works on reminders.json and no window opens; with the pet
# running, the pet makes the change: a reminder added from the shell fires as a bubble, and
# "done" earns what "Hecho" earns. A plain second start still only wakes the pet.
set -euo pipefail

bin=${1:?usage: command_line.sh PATH/TO/wobblet}
E2E_NAME=command_line
source "$(dirname "$0")/lib.sh"
export WOBBLET_CLOCK_SKEW_FILE=$work/skew
echo 0 >"$WOBBLET_CLOCK_SKEW_FILE"
reminders=$WOBBLET_DATA_DIR/reminders.json
state=$WOBBLET_DATA_DIR/state.json
skew() { echo "$1" >"$WOBBLET_CLOCK_SKEW_FILE"; }

# run STATUS ARGS...: runs the command line, which must end with STATUS within the bound;
# its output is in $work/out and $work/err.
run() {
    local want=$1 status=0
    shift
    timeout "$bound" "$bin" "$@" >"$work/out" 2>"$work/err" || status=$?
    ((status == want)) || fail "wobblet $* ended with $status, not $want: $(cat "$work/out" "$work/err")"
}
out_has() { grep -q -- "$1" "$work/out" || fail "no «$1» in: $(cat "$work/out")"; }
err_has() { grep -q -- "$1" "$work/err" || fail "no «$1» on stderr: $(cat "$work/err")"; }
# id_of TEXT: the id of the reminder with that text, from `wobblet list --json`.
id_of() {
    "$bin" list --todos --json | python3 -c '
import json, sys
print(next(r["id"] for r in json.load(sys.stdin) if r["text"] == sys.argv[1]))' "$1"
}
# field ID KEY: a field of a record of reminders.json.
field() {
    python3 -c '
import json, sys
r = next(r for r in json.load(open(sys.argv[1])) if r["id"] == sys.argv[2])
print(r[sys.argv[3]])' "$reminders" "$1" "$2"
}
no_pet() { ! has_window Wobblet; }

# --- without a pet
run 0 --help
out_has "Uso: wobblet"
out_has "snooze"
run 0 add --help
out_has "--cada-minutos"
run 2 nada
err_has "orden desconocida"
run 2 list --todo
err_has "Uso: wobblet list"

run 0 add --at "2030-01-02 09:00" --dias lun,jue Gimnasio
out_has "Añadido"
run 0 add "mañana a las 9 llamar a Ana"
run 2 add "el 31/02 pagar la luz"
[[ -s $work/err ]] || fail "an unreadable line said nothing"
gym=$(id_of Gimnasio)
[[ $(field "$gym" repeat) == *weekly* ]] || fail "the weekly repeat is not in the file"
run 0 list
out_has "Gimnasio"
out_has "${gym:0:8}"
run 0 snooze "${gym:0:6}" 30
[[ $(field "$gym" snooze_until) == 20* ]] || fail "the snooze is not in the file"
run 0 rm "${gym:0:6}"
grep -q Gimnasio "$reminders" && fail "rm left the reminder"
# Months, years and an end: the first time on a day the repeat names.
run 0 add --cada-mes --dia último --at "2030-01-05 20:00" --hasta 2030-06-30 Facturas
out_has "31/01/2030 20:00 · Cada mes (último día) hasta 30/06/2030 · «Facturas»"
[[ $(field "$(id_of Facturas)" repeat) == *"'until': '2030-06-30T23:59:59'"* ]] || fail "the end is not in the file"
run 0 add --cada-año --at "2030-03-03 09:00" "Cumpleaños de Juan"
run 0 add "el primer lunes de cada mes a las 10 reunión"
out_has "Cada mes (primer lunes)"
run 0 list
out_has "Cada mes (último día) hasta 30/06/2030"
out_has "Cada año (3 mar)"
run 2 add --cada-mes --dia 32 Nada
err_has "«32»"
# Two ids that start alike: the start is ambiguous and the error lists both.
python3 - "$reminders" <<'PY'
import json, sys
path = sys.argv[1]
items = json.load(open(path))
for i in (1, 2):
    items.append({"id": "aa%d" % i, "text": "Doble %d" % i, "due": "2030-01-01T10:00:00"})
json.dump(items, open(path, "w"))
PY
run 1 done aa
err_has "aa1"
err_has "aa2"
run 0 done aa2
[[ $(field aa2 done_at) == 20* ]] || fail "done did not mark the reminder"
run 1 done aa2
no_pet || fail "a command opened a window"
[[ -e $state ]] && fail "a command without the pet wrote state.json"

# --- with the pet running
"$bin" >"$work/pet.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
poll "the pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
poll "the pet's tray icon" tray_icon_id

run 0 add --at "$(date -d '+2 min' '+%H:%M')" Regar las plantas
out_has "Regar las plantas"
plants=$(id_of "Regar las plantas")
no_bubble() { ! has_window "Wobblet Bubble"; }
poll "the start-up bubbles to go" no_bubble
skew 240
poll "the reminder's bubble" has_window "Wobblet Bubble"
run 0 done "${plants:0:8}"
out_has "Hecho"
poll "the reward in state.json" file_has "$state" '"exp": 10'
poll "the bubble to go" no_bubble
[[ $(field "$plants" done_at) == 20* ]] || fail "the pet did not mark it done"
kill -0 "$pid" || fail "the pet ended"

# The pet makes a monthly reminder too.
run 0 add --cada-mes 2 --semana -1 --dia-semana vie Caja
out_has "Cada 2 meses (último viernes)"
[[ $(field "$(id_of Caja)" repeat) == *"'week': -1"* ]] || fail "the pet did not write the weekday rule"

# A wrong use is answered by the pet; a plain second start only wakes it.
run 2 snooze "${plants:0:8}" cero
status=0
timeout "$bound" "$bin" >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "a plain second start ended with $status"
kill -0 "$pid" || fail "the pet ended"
echo "command_line: ok"
