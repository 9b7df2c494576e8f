#!/usr/bin/env bash
# Writers of reminders.json meeting in the Windows program under wine, in a test desktop
# (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/windows/writers.sh DIST PREFIX STORE_WRITER_EXE
# 1. No pet: 100 pairs of `wobblet.exe add` at once, then 20 rounds of 10 at once: every add that
#    ended with status 0 is in the file, once (the lock is LockFileEx, the replace a hard link
#    and MoveFileExW).
# 2. The pet runs; two command lines add through it while a hand editor, taking no lock, edits
#    the file in place 100 times: every acknowledged add and every hand-written record is in
#    the file, once.
set -euo pipefail

dist=${1:?usage: writers.sh DIST PREFIX STORE_WRITER_EXE}
prefix=${2:?usage: writers.sh DIST PREFIX STORE_WRITER_EXE}
editor=${3:?usage: writers.sh DIST PREFIX STORE_WRITER_EXE}
E2E_NAME=wine_writers
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../writers_lib.sh"
count="$(dirname "$0")/../count_records.py"
file=$data/reminders.json
echo '{"wander": false}' >"$data/settings.json"

# add ACKS TEXT: one command; its text goes to ACKS when it ended with status 0.
add() {
    if timeout "$bound" wine "$dist/wobblet.exe" add --at "2030-01-01 09:00" "$2" >/dev/null 2>>"$work/cli.log"; then
        echo "$2" >>"$1"
    fi
}

# --- 1. no pet
adds_at_once

# --- 2. the pet, command lines through it and a hand editor
start_pet pet.log
poll "the pet's window" has_window Wobblet
wine "$editor" edit "$(win_path "$file")" "$(win_path "$work/hand")" mano 100 100 2>"$work/editor.log" &
editing=$!
e2e_pids+=("$editing")
adders=()
for line in 1 2; do
    (for i in $(seq 40); do add "$work/acks-$line" "orden-$line-$i"; done) &
    adders+=($!)
done
wait "${adders[@]}"
wait "$editing" || fail "the editor failed: $(cat "$work/editor.log")"
kill -0 "$pid" || fail "the pet ended"
status=0
python3 "$count" --strict "$file" "adds through the pet" "$work"/acks-* || status=1
python3 "$count" --strict "$file" "hand edits" "$work/hand" || status=1
((status == 0)) || fail "acknowledged records are missing"
[[ $(cat "$work"/acks-* | wc -l) -ge 70 ]] || fail "too few adds succeeded: $(tail -5 "$work/cli.log")"
[[ $(wc -l <"$work/hand") -eq 100 ]] || fail "the editor did not make its 100 edits"
echo "$E2E_NAME: ok"
