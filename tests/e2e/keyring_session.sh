#!/usr/bin/env bash
# Runs a command in a private D-Bus session with a Secret Service of its own (gnome-keyring,
# unlocked, in a home folder made for it and removed afterwards); nothing of the user's is
# touched. The command sees WOBBLET_KEYRING_SESSION set.
#   keyring_session.sh COMMAND [ARGS...]
set -euo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/wobblet-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config WOBBLET_KEYRING_SESSION=1
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
# The keyring daemon leaves with the session's bus.
dbus-run-session -- bash -c 'eval "$(printf clave | gnome-keyring-daemon --unlock --components=secrets --daemonize)"
export GNOME_KEYRING_CONTROL
exec "$@"' keyring "$@"
