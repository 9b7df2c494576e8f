#!/usr/bin/env bash
# Runs a command with a real Secret Service of its own: gnome-keyring, unlocked, in a private
# D-Bus session and a home folder of its own, so nothing of the user's keyring is touched.
#   with_keyring.sh COMMAND [ARGS...]
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share WOBBLET_TEST_KEYRING=1
mkdir -p "$XDG_DATA_HOME"
dbus-run-session -- bash -c '
    eval "$(printf clave | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
    export GNOME_KEYRING_CONTROL
    "$@"' with_keyring "$@"
