#!/usr/bin/env bash
# A second start of the real program, inside a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/second_launch.sh build/bin/wobblet
# The second start ends at once with status 0 and makes no window; the first keeps running
# and shows itself (its bubble opens a new window).
set -euo pipefail

bin=${1:?usage: second_launch.sh PATH/TO/wobblet}
E2E_NAME=second_launch
source "$(dirname "$0")/lib.sh"

windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort; }
pet_windows() { xdotool search --onlyvisible --name '^Wobblet$' 2>/dev/null | wc -l; }
has_pet() { (($(pet_windows) >= 1)); }
# A visible window of the first pet that was not there before the second start.
new_window() { [[ -n $(comm -13 <(echo "$before") <(windows_of "$first")) ]]; }

"$bin" >"$work/first.log" 2>&1 &
first=$!
e2e_pids+=("$first")
poll "the first pet's window" has_pet
poll "the first pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
# The tray icon is a window of its own too: it must not pass for the answer.
poll "the first pet's tray icon" tray_icon_id
before=$(windows_of "$first")

status=0
timeout "$bound" "$bin" >"$work/second.log" 2>&1 || status=$?
if ((status != 0)); then
    echo "second_launch: the second start ended with status $status" >&2
    cat "$work/second.log" >&2
    exit 1
fi
kill -0 "$first" || {
    echo "second_launch: the first pet died" >&2
    exit 1
}

# The running pet shows itself and speaks: its bubble is one more window of its own.
poll "the first pet's answer" new_window
# Only one pet on the display.
pets=$(pet_windows)
if ((pets != 1)); then
    echo "second_launch: $pets pet windows" >&2
    exit 1
fi
echo "second_launch: ok"
