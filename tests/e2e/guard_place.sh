#!/usr/bin/env bash
# The single-instance guard of the real program when the session gives no runtime folder
# ($XDG_RUNTIME_DIR unset) and another user made our folder in the temporary folder first,
# inside a test desktop (DISPLAY set), as root:
#   scripts/test-desktop run -- tests/e2e/guard_place.sh build/bin/wobblet
# The pet listens in the user's cache folder instead: a second start still finds it and ends,
# one pet stays on the display, the other user's folder is left as it was, and the pet does
# not warn of the missing runtime folder. Without root
# (no other user to make) it skips with status 77.
set -euo pipefail

bin=${1:?usage: guard_place.sh PATH/TO/wobblet}
E2E_NAME=guard_place
source "$(dirname "$0")/lib.sh"

if (($(id -u) != 0)); then
    echo "guard_place: skipped: a folder owned by another user needs root"
    exit 77
fi
other=wobblet-test-other
id -u "$other" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$other" 2>/dev/null ||
    id -u "$other" >/dev/null

unset XDG_RUNTIME_DIR XDG_CACHE_HOME
export TMPDIR=$work/tmp HOME=$work/home
mkdir -m 700 "$TMPDIR" "$HOME"
taken=$TMPDIR/wobblet-$(id -u)
mkdir -m 777 "$taken"
chown "$other:" "$taken"
before=$(stat -c '%U %a %F' "$taken")
socket=$HOME/.cache/wobblet/Wobblet.singleton.v1

pet_windows() { xdotool search --onlyvisible --name '^Wobblet$' 2>/dev/null | wc -l; }
has_pet() { (($(pet_windows) >= 1)); }

"$bin" >"$work/first.log" 2>&1 &
first=$!
e2e_pids+=("$first")
poll "the first pet's window" has_pet
poll "the first pet's guard in the cache folder" test -S "$socket"

status=0
timeout "$bound" "$bin" >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "the second start ended with status $status"
kill -0 "$first" || fail "the first pet died"
pets=$(pet_windows)
((pets == 1)) || fail "$pets pet windows: the second start did not find the first"

# The command line finds the same pet: given a data folder of its own, the reminder still
# lands in the pet's, which only the pet writes to.
mkdir -p "$work/cli-data"
WOBBLET_DATA_DIR=$work/cli-data timeout "$bound" "$bin" add "en 2 horas regar" >"$work/add.log" 2>&1 ||
    fail "wobblet add failed: $(cat "$work/add.log")"
poll "the reminder in the pet's reminders.json" file_has "$WOBBLET_DATA_DIR/reminders.json" '"text": "Regar"'
[[ ! -e $work/cli-data/reminders.json ]] || fail "the command line wrote its own reminders.json: it did not find the pet"

! grep -q XDG_RUNTIME_DIR "$work/first.log" || fail "the pet warned of the runtime folder it does without"
[[ $(stat -c '%U %a %F' "$taken") == "$before" && -z $(ls -A "$taken") ]] ||
    fail "the other user's folder changed"
echo "guard_place: ok"
