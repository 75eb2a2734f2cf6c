#!/usr/bin/env bash
# Takes docs/trelvane-windows.png: trelvane.exe under wine64 and Xvfb, as a portable program
# beside the default settings files (as "Generate File" writes them), no joystick attached.
#   docs/screenshot-windows.sh [DISPLAY_NUMBER]   (default 52)
# It uses a wine prefix of its own (build/windows/wineprefix-screenshot), so that it can run
# while the tests run in theirs.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/common.sh"

ensure_packages "${WINDOWS_PACKAGES[@]}"
cd "$ROOT"
build_preset windows

wine_prefix() { echo "$ROOT/build/windows/wineprefix-screenshot"; }
work="$(mktemp -d)"
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    wine_session_stop
    wine_display_stop
    rm -rf "$work"
}
trap cleanup EXIT
wine_display_start "${1:-52}"
wine_session_start

# A portable program: its folder holds the settings files.
cp build/windows/app/trelvane.exe tests/data/default.cfg tests/data/key.cfg "$work/"
"$ROOT/cmake/wine-run" "$(wine_prefix)" "$work/trelvane.exe" >"$work/app.log" 2>&1 &
app=$!
wid=""
for _ in $(seq 200); do
    wid=$(xdotool search --onlyvisible --name '^Trelvane beta1$' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
done
if [ -z "$wid" ]; then
    echo "the window did not appear"
    cat "$work/app.log"
    exit 1
fi
sleep 1
import -window "$wid" "$ROOT/docs/trelvane-windows.png"
echo "wrote docs/trelvane-windows.png"
