#!/usr/bin/env bash
# Makes the wine prefix of the Windows end-to-end tests once (x11 display driver, no prompts):
#   tests/e2e/windows/prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=${1:?usage: prefix.sh PREFIX}
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
# The marker's number goes up whenever the prefix's settings change.
if [ ! -f "$WINEPREFIX/.wobblet-e2e-ready-2" ]; then
    echo "prefix: making $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    # A crash prints winedbg's backtrace and ends the program, rather than waiting in winedbg's
    # crash dialog until the test gives up.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.wobblet-e2e-ready-2"
fi
