# Shared by the end-to-end scripts of the Windows program under wine (sourced, not run), in a
# test desktop (DISPLAY set). Before sourcing, set E2E_NAME, dist (the laid-out program
# folder), prefix (a wine prefix made by prefix.sh) and, for has_styles and open_pet_menu,
# styles_exe (wobblet_window_styles.exe). Adds to ../lib.sh: the quiet wine
# environment with the x11 display driver, a data folder under a profile whose name has
# accents and an emoji ($data, for Windows $WOBBLET_DATA_DIR), and the end of the prefix's
# wine session on exit.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh"

export WINEPREFIX=${prefix:?}
export WINEDEBUG=-all,err+module
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv="
export WINEARCH=win64
# Command lines and the environment reach Windows programs through the Unix charset.
export LANG=C.UTF-8
# The Windows Qt has only its "windows" platform plugin.
unset QT_QPA_PLATFORM
# wine's first start can be slow on a busy machine.
bound=${E2E_BOUND_SECONDS:-60}

wine_cleanup() {
    # Ends this prefix's wine session, and with it every Windows program this test started.
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    e2e_cleanup
}
trap wine_cleanup EXIT

# win_path UNIX_PATH: the path as Windows programs see it, through wine's Z: drive.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

profile="$work/drive_c/users/José Núñez 🐸"
data="$profile/AppData/Roaming/Wobblet"
mkdir -p "$data"
WOBBLET_DATA_DIR=$(win_path "$data")
export WOBBLET_DATA_DIR

# popup_menu_id: an open menu of the program. Under wine the pet and its bubbles are
# override-redirect windows too, and a menu bears the program's name, "Wobblet", like the pet.
popup_menu_id() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Wobblet$' 2>/dev/null); do
        [[ $w == "${pet:-}" ]] && continue
        echo "$w"
        return 0
    done
    return 1
}
# start_pet LOG: starts wobblet.exe from $dist in the background; its PID goes to $pid.
start_pet() {
    wine "$dist/wobblet.exe" >"$work/$1" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
}
gone() { ! kill -0 "$pid" 2>/dev/null; }
# crlf FILE: every line of FILE but the last ends with CR LF; the last has no line end.
crlf() {
    [[ -s $1 && $(tail -c 1 "$1" | od -An -c) != *'\n'* ]] || return 1
    # Dropped: the last line, which no line end follows.
    ! sed '$d' "$1" | grep -q $'[^\r]$' && ! sed '$d' "$1" | grep -q '^$'
}
# bg_pixels ID COLOUR: how many pixels of the window show exactly COLOUR on screen now.
bg_pixels() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- 2>/dev/null |
        convert png:- -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
# drawn ID: the bubble's balloon is on screen (its light green fills a third of the window or
# more, whatever the bubble's size; a blank window shows none).
drawn() {
    local n x y w h
    read -r x y w h < <(geometry "$1")
    n=$(bg_pixels "$1" '#DCF8C6') || return 1
    ((n * 3 > w * h))
}
# has_styles TITLE SET CLEAR: the window's extended style, read back from Windows by
# $styles_exe (set before sourcing), has every bit of SET and none of CLEAR.
has_styles() {
    local s
    s=$(wine "$styles_exe" "$1" 2>/dev/null | tr -d '\r') || return 1
    [[ -n $s ]] && ((((0x$s & $2) == $2) && ((0x$s & $3) == 0)))
}
WS_EX_TOPMOST=0x8 WS_EX_TRANSPARENT=0x20 WS_EX_TOOLWINDOW=0x80 WS_EX_LAYERED=0x80000
WS_EX_NOACTIVATE=0x8000000
overlay=$((WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE))
# open_pet_menu PET: as in ../lib.sh, but the click waits for the pet's own hit test: on
# Windows the pet takes clicks once it has dropped WS_EX_TRANSPARENT, which the pointer being
# over its window does not yet tell.
open_pet_menu() {
    local pw ph
    read -r _ _ pw ph < <(geometry "$1")
    point_at "$1" $((pw / 2)) $((ph - 14))
    poll "the pet to take clicks on its body" has_styles Wobblet $overlay $WS_EX_TRANSPARENT
    xdotool click 3
    poll "the pet's menu" popup_menu_id
}
