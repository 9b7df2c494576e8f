#!/usr/bin/env bash
# The .deb, built from a build folder and unpacked into a scratch root, inside a test desktop
# (DISPLAY set):
#   scripts/test-desktop run -- tests/e2e/package.sh BUILD_DIR SHOTS
# Checks: it holds the program, its artwork under share/wobblet, a valid desktop entry and
# the icon; it declares a package for every library the program links, and apt can satisfy
# them; the unpacked program, with no artwork beside it, finds its own and shows the pet.
set -euo pipefail

build=${1:?usage: package.sh BUILD_DIR SHOTS}
shots=${2:?}
E2E_NAME=package
source "$(dirname "$0")/lib.sh"
mkdir -p "$shots"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed"
debs=("$work"/pkg/wobblet_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no .deb"
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "package: Depends: $depends"
# No made-up address: a Homepage, when there is one, is a real one.
homepage=$(dpkg-deb -f "$deb" Homepage)
[[ -z $homepage || $homepage != *.invalid* ]] || fail "the package's Homepage is a placeholder: $homepage"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/wobblet ./usr/share/wobblet/assets/slime.png ./usr/share/wobblet/assets/slime.json \
    ./usr/share/applications/wobblet.desktop ./usr/share/icons/hicolor/64x64/apps/wobblet.png; do
    grep -qx -- "$f" <<<"$contents" || fail "the package lacks $f"
done

root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/wobblet.desktop" || fail "invalid desktop entry"

# Every library the program links directly belongs to a declared package.
declared=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
while read -r lib; do
    # awk reads to the end: an early exit would kill ldconfig with SIGPIPE, which pipefail
    # turns into a silent end of the script.
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l && /x86-64/ && !found {print $NF; found = 1}')
    [[ -n $path ]] || fail "no $lib on this machine"
    # dpkg knows a library by the path its package ships, before or after merged-/usr links.
    owner=""
    for p in "$path" "$(readlink -f "$path")"; do
        owner=$(dpkg -S "$p" 2>/dev/null | head -1 | cut -d: -f1) && [[ -n $owner ]] && break
    done
    [[ -n $owner ]] || fail "no package owns $path"
    grep -qx -- "$owner" <<<"$declared" || fail "$lib comes from $owner, which the package does not declare"
done < <(readelf -d "$root/usr/bin/wobblet" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# libcanberra is opened at run time, so no NEEDED entry names it.
grep -qx libcanberra0 <<<"$declared" || fail "the package does not declare libcanberra0, which plays its sounds"
# Nor is Qt's Spanish translation, which its buttons and dialogs speak.
grep -qx qt6-translations-l10n <<<"$declared" ||
    fail "the package does not declare qt6-translations-l10n, which puts Qt's own texts in Spanish"
# apt can satisfy what it declares (a dry run; nothing is installed).
apt-get install -s -q "$deb" >"$work/apt.log" 2>&1 || fail "apt cannot install it: $(cat "$work/apt.log")"

# The installed layout: nothing beside the program, the artwork under share/wobblet.
[[ ! -e $root/usr/bin/assets ]] || fail "assets beside the installed program"
echo '{"wander": false}' >"$WOBBLET_DATA_DIR/settings.json"
"$root/usr/bin/wobblet" >"$work/app.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")
poll "the installed pet's window" has_window Wobblet
import -window root "$shots/package.png"
kill -TERM "$pid"
gone() { ! kill -0 "$pid" 2>/dev/null; }
poll "the installed pet to end" gone
wait "$pid" && status=0 || status=$?
((status == 0)) || fail "the installed pet ended with status $status"
echo "package: ok"
