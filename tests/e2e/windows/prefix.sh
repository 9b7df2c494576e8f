#!/usr/bin/env bash
# Makes the wine prefix of the Windows end-to-end tests once (x11 display driver, no prompts):
#   tests/e2e/windows/prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=${1:?usage: prefix.sh PREFIX}
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/.wobblet-e2e-ready" ]; then
    echo "prefix: making $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wobblet-e2e-ready"
fi
