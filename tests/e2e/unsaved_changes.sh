#!/usr/bin/env bash
# Changes that cannot be written, as the user hears of them (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/unsaved_changes.sh build/bin/wobblet
# 1. The pet's data folder is read-only: `wobblet add` through the pet succeeds and says the
#    reminder is not saved yet; when the pet is asked to quit it ends with status 1 and says
#    where it left the reminders, and they are there.
# 2. No pet: a read-only folder and a write the system refuses end the command with status 1
#    and a message in Spanish only.
set -euo pipefail

bin=${1:?usage: unsaved_changes.sh PATH/TO/wobblet}
E2E_NAME=unsaved_changes
source "$(dirname "$0")/lib.sh"
export HOME=$work/home TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"
data=$WOBBLET_DATA_DIR
file=$data/reminders.json
echo '{"wander": false}' >"$data/settings.json"
echo '[{"id": "r1", "text": "Regar", "due": "2030-01-01T09:00:00"}]' >"$file"
# Root passes every permission; without these capabilities it is refused like anyone.
unprivileged=()
if ((EUID == 0)); then
    unprivileged=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi
gone() { ! kill -0 "$pid" 2>/dev/null; }
english() { grep -E 'Permission|denied|File too large|No space|filesystem error|cannot' "$1"; }

# --- 1. the pet
"${unprivileged[@]}" "$bin" >"$work/pet.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the pet's window" has_window Wobblet
before=$(cat "$file")
chmod 555 "$data"
status=0
timeout "$bound" "$bin" add --at "2030-01-02 09:00" "Comprar pan" >"$work/out" 2>"$work/err" || status=$?
((status == 0)) || fail "the add the pet kept ended with $status: $(cat "$work/err")"
grep -q "Añadido" "$work/out" || fail "no «Añadido»: $(cat "$work/out")"
grep -q "aún no está guardado en reminders.json (no hay permiso para escribir ahí)" "$work/err" ||
    fail "it did not say it is not saved: $(cat "$work/err")"
[[ $(cat "$file") == "$before" ]] || fail "the file changed"
kill -TERM "$pid"
poll "the pet to end" gone
status=0
wait "$pid" || status=$?
((status == 1)) || fail "the pet ended with status $status with reminders it could not write"
left=$(ls "$HOME"/Wobblet-reminders.json.unsaved-* 2>/dev/null | head -1)
[[ -n $left ]] || fail "the reminders were left nowhere: $(ls -a "$HOME" "$TMPDIR")"
grep -q "wobblet: no se pudieron guardar los recordatorios en $file (no hay permiso para escribir ahí); quedan en $left" \
    "$work/pet.log" || fail "the end did not say where: $(cat "$work/pet.log")"
python3 - "$left" <<'PY' || fail "the reminders left are not all there"
import json, sys
texts = [r["text"] for r in json.load(open(sys.argv[1]))]
assert texts == ["Regar", "Comprar pan"], texts
PY

# --- 2. no pet
status=0
"${unprivileged[@]}" "$bin" add --at "2030-01-02 09:00" "Pagar la luz" >"$work/out" 2>"$work/err" || status=$?
((status == 1)) || fail "a write refused ended with $status"
[[ $(cat "$work/err") == "wobblet: no se pudo guardar reminders.json: no hay permiso para escribir ahí" ]] ||
    fail "read-only folder: $(cat "$work/err")"
! english "$work/err" || fail "English in: $(cat "$work/err")"
chmod 755 "$data"
# No write beyond 0 bytes: the message goes through a pipe, which the limit leaves alone.
if (
    trap '' XFSZ
    ulimit -f 0
    exec "$bin" add --at "2030-01-02 09:00" "Pagar la luz" 2>&1 >/dev/null
) | cat >"$work/err"; then
    status=0
else
    status=${PIPESTATUS[0]}
fi
((status == 1)) || fail "a write the system refuses ended with $status"
[[ $(cat "$work/err") == "wobblet: no se pudo guardar reminders.json: el archivo no cabe: es más grande de lo que se permite" ]] ||
    fail "refused write: $(cat "$work/err")"
! english "$work/err" || fail "English in: $(cat "$work/err")"
grep -q "Pagar la luz" "$file" && fail "a failed add is in the file"
echo "unsaved_changes: ok"
