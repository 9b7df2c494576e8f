#!/usr/bin/env bash
# The Windows program (wobblet.exe as a user gets it) under wine in a test desktop:
#   scripts/test-desktop run -- tests/e2e/windows/program.sh DIST PREFIX SHOTS STYLES_EXE
# 1. The pet stands on the panel, translucent over a window below, and a click beside the
#    slime reaches that window; the data folder lies under a profile named with accents and an
#    emoji. The pet's and the bubble's extended styles, read back from Windows (STYLES_EXE),
#    hold ours beside Qt's own WS_EX_LAYERED; the pet is click-through only off its body.
# 2. A reminder due now shows its bubble, drawn; "Hecho" completes it in reminders.json (CR LF)
#    and adds the reward to state.json.
# 3. A right click opens the menu and "Alimentar" feeds; a double click opens the reminders panel,
#    whose editor warns "Falta el texto" with Qt's Spanish "Aceptar" (the box's text, copied).
# 4. The settings' "Arrancar con Windows" writes the Run value and removes it again; "7,5" is
#    seven and a half there.
# 5. A second start makes the first one say "¡Aquí estoy! 👋" and ends with status 0.
# 6. "Salir" saves the pet's state and the settings and ends with status 0.
set -euo pipefail

dist=${1:?usage: program.sh DIST PREFIX SHOTS STYLES_EXE}
prefix=${2:?}
shots=${3:?}
styles_exe=${4:?}
E2E_NAME=wine_program
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/{split($2, d, "x"); print d[1], d[2]}')
[[ -f $dist/translations/qtbase_es.qm ]] || fail "no Spanish for Qt's own texts in the program's folder"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

# A plain window over the lower part of the screen, under the pet: magenta.
display -title below -geometry "+0+$((screen_h - 330))" -size "${screen_w}x300" xc:magenta \
    >"$work/below.log" 2>&1 &
e2e_pids+=($!)
poll "the window below" has_window below
below=$(window_id below)

# A pet that stays where it is, hungry, with a berry; a reminder due now with a short text,
# so that its buttons set the bubble's width.
printf '{"wander": false}' >"$data/settings.json"
printf '{"hunger": 40.0, "inventory": {"berry": 1}}' >"$data/state.json"
printf '[{"id": "e2e", "text": "Regar 🌱", "due": "2020-01-01T09:00:00"}]' >"$data/reminders.json"

# --- 1. on the panel, translucent, clicks pass beside the slime
start_pet app.log
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
poll "the pet to rest" settled "$pet"
read -r px py pw ph < <(geometry "$pet")
# tint2's panel is the bottom 30 rows. Wine reports the taskbar as a 1-pixel strip, so the
# pet stands on the work area's bottom edge: on the panel's top row, or in the panel.
((py + ph - 1 >= screen_h - 31 && py + ph - 1 <= screen_h - 1)) ||
    fail "the pet's bottom row $((py + ph - 1)) is not on the panel (screen $screen_h high)"

# --- 2. the reminder's bubble, drawn; "Hecho"
poll "the reminder's bubble" has_window "Wobblet Bubble"
bubble=$(window_id "Wobblet Bubble")
poll "the bubble to rest" settled "$bubble"
poll "the bubble to be drawn" drawn "$bubble"
import -window root "$shots/wine-bubble.png"

# A clear pixel of the pet's window, between its status strip and the slime, shows the
# magenta window below.
clear=$(import -window root -crop "1x1+$((px + 6))+$((py + 30))" +repage -depth 8 txt:- | tail -1)
[[ $clear == *"#FF00FF"* ]] || fail "the pet's clear pixel is not translucent: $clear"
xdotool mousemove $((px + 6)) $((py + 30))
poll "the pet to be click-through off its body" has_styles Wobblet $((overlay | WS_EX_TRANSPARENT)) 0
poll "the pointer to pass through to the window below" pointer_is "$below" "$(frame_of "$below")"
has_styles "Wobblet Bubble" $overlay $WS_EX_TRANSPARENT || fail "the bubble's styles: $(wine "$styles_exe" "Wobblet Bubble")"

read -r bx by bw bh < <(geometry "$bubble")
# "Hecho" is the left button of the row that sets the body's width.
xdotool mousemove $((bx + 26)) $((by + bh - 47)) click 1
poll "the completion in reminders.json" file_has "$data/reminders.json" '"done_at": "2'
poll "the reward in state.json" file_has "$data/state.json" '"exp": 10'
crlf "$data/reminders.json" || fail "reminders.json has lines without CR LF"
crlf "$data/state.json" || fail "state.json has lines without CR LF"
no_bubble() { ! has_window "Wobblet Bubble"; }
poll "the bubble to close" no_bubble

# --- 3. the menu feeds; a double click opens the reminders panel
poll "the pet's window" has_window Wobblet
pet=$(window_id Wobblet)
read -r px py pw ph < <(geometry "$pet")
# pet_field EXPRESSION: a value of state.json, as Python reads it from `s`.
pet_field() {
    python3 -c 'import json, sys; s = json.load(open(sys.argv[1], encoding="utf-8")); print(eval(sys.argv[2]))' \
        "$data/state.json" "$1"
}
# "Hecho" may have given more berries.
berries() { pet_field 's.get("inventory", {}).get("berry", 0)'; }
before=$(berries)
open_pet_menu "$pet"
import -window root "$shots/wine-menu.png"
# "Alimentar" is the first entry, the berry its first food.
xdotool key Down Right Return
poll "the berry eaten" grep -q '"hunger": [5-9][0-9]' "$data/state.json"
(($(berries) == before - 1)) || fail "berries: $before before feeding, $(berries) after"
poll "the thanks to go" no_bubble
point_at "$pet" $((pw / 2)) $((ph - 14))
poll "the pet to take clicks on its body" has_styles Wobblet $overlay $WS_EX_TRANSPARENT
xdotool click --repeat 2 --delay 80 1
poll "the reminders panel" has_window "Recordatorios del slime"
panel=$(window_id "Recordatorios del slime")
import -window root "$shots/wine-panel.png"
xdotool windowactivate "$panel" 2>/dev/null || true
poll "the panel to take the focus" active_is "Recordatorios del slime"
# "Nuevo", the bottom row's first button; accepted without a text, the editor warns. Qt copies a
# message box's text, buttons included, with Ctrl+C on Windows.
read -r x y _ h < <(geometry "$panel")
xdotool mousemove $((x + 50)) $((y + h - 26)) click 1
poll "the editor" has_window "Nuevo recordatorio"
xdotool windowactivate "$(window_id "Nuevo recordatorio")" 2>/dev/null || true
poll "the editor to take the focus" active_is "Nuevo recordatorio"
xdotool key Return
poll "the warning" has_window "Falta el texto"
poll "the warning to take the focus" active_is "Falta el texto"
import -window root "$shots/wine-falta-el-texto.png"
copied() { xclip -o -selection clipboard 2>/dev/null | tr -d '\r'; }
copy_warning() {
    xdotool key ctrl+c
    [[ $(copied) == *"Falta el texto"* ]]
}
poll "the warning's text on the clipboard" copy_warning
[[ $(copied) == *"Aceptar"* ]] || fail "the warning's button is not in Spanish: $(copied)"
xdotool key Return
warning_gone() { ! has_window "Falta el texto"; }
poll "the warning to close" warning_gone
poll "the editor to take the focus again" active_is "Nuevo recordatorio"
xdotool key Escape
editor_gone() { ! has_window "Nuevo recordatorio"; }
poll "the editor to close" editor_gone
xdotool windowactivate "$panel" 2>/dev/null || true
poll "the panel to take the focus again" active_is "Recordatorios del slime"
xdotool key Escape
panel_gone() { ! has_window "Recordatorios del slime"; }
poll "the panel to close" panel_gone

# --- 4. "Arrancar con Windows" writes the Run value and removes it
# run_value: the Run value's line (name, type, data), or nothing.
run_value() { wine reg query "$run_key" /v Wobblet 2>/dev/null | tr -d '\r' | grep 'REG_' || true; }
# settings_autostart: opens "Ajustes..." from the pet's menu and toggles the check box.
settings_autostart() {
    open_pet_menu "$pet"
    # "Ajustes..." is the fifth entry: Alimentar, Jugar, Trucos, Recordatorios..., Ajustes...
    xdotool key Down Down Down Down Down Return
    poll "the settings dialog" has_window "Ajustes de Wobblet"
    xdotool windowactivate "$(window_id "Ajustes de Wobblet")" 2>/dev/null || true
    poll "the settings to take the focus" active_is "Ajustes de Wobblet"
    # From the first field to the check box: Pantalla, Escala, HUD, Hambre, Energia, Deambula,
    # Esconderse, Sonido, Arrancar (the colour box is disabled at level 1).
    xdotool key Tab Tab Tab Tab Tab Tab Tab Tab Tab space Return
    settings_gone() { ! has_window "Ajustes de Wobblet"; }
    poll "the settings to close" settings_gone
}
[[ -z $(run_value) ]] || fail "a Run value before the test"
settings_autostart
value=$(run_value)
[[ $value == *"Wobblet"*"REG_SZ"*"wobblet.exe"* ]] || fail "no Run value for Wobblet: $value"
echo "$value" >"$work/run-value.txt"
settings_autostart
[[ -z $(run_value) ]] || fail "the Run value stayed after unticking: $(run_value)"
# Numbers with a decimal comma: Pantalla, Escala del sprite, HUD, then "Hambre por hora".
open_pet_menu "$pet"
xdotool key Down Down Down Down Down Return
poll "the settings dialog" has_window "Ajustes de Wobblet"
xdotool windowactivate "$(window_id "Ajustes de Wobblet")" 2>/dev/null || true
poll "the settings to take the focus" active_is "Ajustes de Wobblet"
import -window root "$shots/wine-settings.png"
xdotool key Tab Tab Tab Tab ctrl+a
xdotool type --delay 20 "7,5"
xdotool key Return
poll "the rate in settings.json" file_has "$data/settings.json" '"hunger_decay_per_hour": 7.5,'


# --- 5. a second start: the first one answers, the second ends with 0
before=$(xdotool search --onlyvisible --name '^Wobblet Bubble$' 2>/dev/null | sort || true)
status=0
timeout "$bound" wine "$dist/wobblet.exe" >"$work/second.log" 2>&1 || status=$?
((status == 0)) || fail "the second start ended with status $status"
kill -0 "$pid" || fail "the first pet ended"
answer_bubble() {
    local b
    b=$(window_id "Wobblet Bubble") || return 1
    [[ $before != *"$b"* ]] && drawn "$b"
}
poll "the first pet's answer" answer_bubble
import -window root "$shots/wine-second-start.png"
pets=$(xdotool search --onlyvisible --name '^Wobblet$' | wc -l)
((pets == 1)) || fail "$pets pet windows"

# --- 6. "Salir" saves the state and the settings and ends with 0
# Petting on the way earned more than the reminder's 10.
exp=$(pet_field 's["exp"]')
rm -f "$data/state.json" "$data/settings.json"
open_pet_menu "$pet"
# "Salir" is the last entry.
xdotool key Up Return
poll "the program to end" gone
wait "$pid" && status=0 || status=$?
((status == 0)) || fail "exit status $status after Salir"
[[ -f $data/state.json && $(pet_field 's["exp"]') == "$exp" ]] || fail "state.json was not saved at Salir"
file_has "$data/settings.json" '"wander": false' || fail "settings.json was not saved at Salir"
crlf "$data/state.json" || fail "state.json saved without CR LF"
crlf "$data/settings.json" || fail "settings.json saved without CR LF"
echo "$E2E_NAME: ok"
