#!/usr/bin/env bash
# Takes docs/trelvane-linux.png: the window program under Xvfb with the default settings
# files (as "Generate File" writes them) and one joystick, SDL's virtual one named "USB
# Joystick" that the tests put into the program. Its status shows the stick's line and, where
# /dev/uinput is missing, the key output's short line.
#   docs/screenshot.sh [DISPLAY_NUMBER]   (default 42)
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cd "$ROOT"
cmake --preset release -S "$ROOT" >/dev/null
cmake --build --preset release -j "$(jobs)" --target trelvane virtual_stick

number="${1:-42}"
export DISPLAY=":$number"
work="$(mktemp -d)"
mkdir -m 700 "$work/runtime" "$work/folder"
export XDG_RUNTIME_DIR="$work/runtime"
cp tests/data/default.cfg tests/data/key.cfg "$work/folder/"

Xvfb "$DISPLAY" -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
app=""
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

# With one-copy lock places of its own: a Trelvane of the user's does not keep it from starting.
sh "$ROOT/scripts/lib/own-lock-place.sh" env \
    LD_PRELOAD="$ROOT/build/release/tests/libvirtual_stick.so" TRELVANE_TEST_STICK_NAME="USB Joystick" \
    "$ROOT/build/release/app/trelvane" --folder "$work/folder" >"$work/app.log" 2>&1 &
app=$!
wid=""
for _ in $(seq 100); do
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
import -window "$wid" "$ROOT/docs/trelvane-linux.png"
kill -TERM "$app"
wait "$app"
app=""
echo "wrote docs/trelvane-linux.png"
