#!/usr/bin/env bash
# A second start of the real program, inside a test desktop (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/second_launch.sh build/bin/wobblet
# The second start ends at once with status 0 and makes no window; the first keeps running
# and shows itself (its bubble opens a new window).
set -euo pipefail

bin=${1:?usage: second_launch.sh PATH/TO/wobblet}
[[ -n ${DISPLAY:-} ]] || {
    echo "second_launch: no DISPLAY" >&2
    exit 1
}
bound=${E2E_BOUND_SECONDS:-20}

work=$(mktemp -d "${TMPDIR:-/tmp}/wobblet-second-launch.XXXXXX")
first=""
cleanup() {
    if [[ -n $first ]] && kill -0 "$first" 2>/dev/null; then
        kill -TERM "$first" 2>/dev/null || true
        local deadline=$((SECONDS + 10))
        while kill -0 "$first" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
        kill -KILL "$first" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Its own data and runtime folders: nothing of the user's is touched and no other pet answers.
export WOBBLET_DATA_DIR=$work/data
export XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=xcb
mkdir -p "$WOBBLET_DATA_DIR"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# poll DESCRIPTION COMMAND...: retries COMMAND every 50 ms within the bound.
poll() {
    local what=$1
    shift
    local deadline=$((SECONDS + bound))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "second_launch: timed out waiting for $what" >&2
            cat "$work"/*.log >&2 2>/dev/null || true
            exit 1
        fi
        sleep 0.05
    done
}

windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort; }
pet_windows() { xdotool search --onlyvisible --name '^Wobblet$' 2>/dev/null | wc -l; }
has_pet() { (($(pet_windows) >= 1)); }
# A visible window of the first pet that was not there before the second start.
new_window() { [[ -n $(comm -13 <(echo "$before") <(windows_of "$first")) ]]; }

"$bin" >"$work/first.log" 2>&1 &
first=$!
poll "the first pet's window" has_pet
poll "the first pet's guard" test -S "$XDG_RUNTIME_DIR/Wobblet.singleton.v1"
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
