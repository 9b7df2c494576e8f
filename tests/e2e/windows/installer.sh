#!/usr/bin/env bash
# The Windows installer under wine in a test desktop:
#   scripts/test-desktop run -- tests/e2e/windows/installer.sh INSTALLER PREFIX SHOTS STYLES_EXE
# 1. A silent install (/S) puts the program (with Qt's Spanish in translations\), a Start-menu
#    entry and an uninstaller entry under the current user, without admin rights; the installed
#    exe starts.
# 2. While the pet runs, the installer and the uninstaller refuse (exit status 2) and change
#    nothing; without /S the installer asks the user to close the pet.
# 3. After "Salir" the uninstaller removes the program, its entry and its shortcut, and leaves
#    the user's data folder (%APPDATA%\Wobblet) alone.
set -euo pipefail

installer=${1:?usage: installer.sh INSTALLER PREFIX SHOTS STYLES_EXE}
prefix=${2:?}
shots=${3:?}
styles_exe=${4:?}
E2E_NAME=wine_installer
dist=unused
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
# The program's own default data folder this time.
unset WOBBLET_DATA_DIR
user_dir=$(echo "$WINEPREFIX"/drive_c/users/*/AppData | awk '{print $1}')
user_dir=${user_dir%/AppData}
[[ -d $user_dir ]] || fail "no user profile in the prefix"
app_dir=$user_dir/AppData/Local/Programs/Wobblet
appdata=$user_dir/AppData/Roaming/Wobblet
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wobblet.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wobblet'
rm -rf "$app_dir" "$appdata" "$shortcut"
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

# --- 1. silent install, per user
status=0
timeout "$bound" wine "$installer" /S || status=$?
((status == 0)) || fail "the silent install ended with status $status"
[[ -f $app_dir/wobblet.exe && -f $app_dir/Uninstall.exe && -f $app_dir/platforms/qwindows.dll ]] ||
    fail "the program is not in $app_dir"
[[ -d $app_dir/assets ]] || fail "no assets beside the installed program"
[[ -f $app_dir/translations/qtbase_es.qm ]] || fail "no Spanish for Qt's own texts beside the installed program"
[[ -f $shortcut ]] || fail "no Start-menu entry"
entry=$(wine reg query "$uninstall_key" /v UninstallString 2>/dev/null | tr -d '\r')
[[ $entry == *Uninstall.exe* ]] || fail "no uninstaller entry under HKCU: $entry"

dist=$app_dir
start_pet installed.log
poll "the installed pet's window" has_window Wobblet
pet=$(window_id Wobblet)
poll "the pet to rest" settled "$pet"

# --- 2. refused while the pet runs
touch "$app_dir/marker"
status=0
timeout "$bound" wine "$installer" /S || status=$?
((status == 2)) || fail "the installer ran beside the pet (status $status)"
status=0
timeout "$bound" wine "$app_dir/Uninstall.exe" /S "_?=$(win_path "$app_dir")" || status=$?
((status == 2)) || fail "the uninstaller ran beside the pet (status $status)"
[[ -f $app_dir/wobblet.exe && -f $app_dir/marker ]] || fail "a refused run changed the program's folder"
rm "$app_dir/marker"
# Asked without /S: a message box of the installer's, answered with Cancel.
wine "$installer" >"$work/asked.log" 2>&1 &
asked=$!
e2e_pids+=("$asked")
question() { xdotool search --onlyvisible --name '^Instalación de Wobblet$' 2>/dev/null | head -1; }
has_question() { [[ -n $(question) ]]; }
poll "the installer's question" has_question
import -window root "$shots/wine-installer-refuses.png"
xdotool windowactivate "$(question)" 2>/dev/null || true
xdotool key Escape
asked_gone() { ! kill -0 "$asked" 2>/dev/null; }
poll "the asking installer to end" asked_gone
wait "$asked" && status=0 || status=$?
((status == 2)) || fail "the asking installer ended with status $status"
kill -0 "$pid" || fail "the pet ended"

# --- 3. "Salir", then the uninstaller
open_pet_menu "$pet"
xdotool key Up Return
poll "the pet to end" gone
wait "$pid" || fail "the pet ended with a failure"
[[ -s $appdata/state.json ]] || fail "the pet saved nothing in $appdata"
status=0
timeout "$bound" wine "$app_dir/Uninstall.exe" /S "_?=$(win_path "$app_dir")" || status=$?
((status == 0)) || fail "the uninstaller ended with status $status"
# Run in place (_?=), the uninstaller cannot remove itself; everything else is gone.
left=$(find "$app_dir" -mindepth 1 ! -name Uninstall.exe 2>/dev/null | head -3)
[[ -z $left ]] || fail "the uninstaller left $left"
[[ ! -e $shortcut ]] || fail "the Start-menu entry stayed"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstaller entry stayed"
[[ -s $appdata/state.json && -s $appdata/settings.json ]] || fail "the uninstaller touched the data folder"
echo "$E2E_NAME: ok"
