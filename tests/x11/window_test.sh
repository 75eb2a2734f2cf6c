#!/usr/bin/env bash
# The window program under Xvfb, as a user meets it: it starts on a folder with both
# settings files, shows its window with the right title and size, draws the zone map,
# takes a click, and closes with status 0 on the window manager's close message and on
# SIGTERM; without a display it points to trelvane-cli.
#   window_test.sh TRELVANE WM_CLOSE DATA_DIR WORK_DIR DISPLAY_NUMBER
set -uo pipefail

trelvane="$1" wm_close="$2" data="$3" work="$4" number="$5"
export DISPLAY=":$number"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

rm -rf "$work" && mkdir -p "$work/folder" "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
cp "$data/key.cfg" "$work/folder/"
# The profile with the built-in reverse zone, big enough to see once reverse is switched on.
sed -e 's/^X7MIN=.*/X7MIN=50535\r/' -e 's/^X7MAX=.*/X7MAX=55535\r/' \
    -e 's/^Y7MIN=.*/Y7MIN=55535\r/' -e 's/^Y7MAX=.*/Y7MAX=60535\r/' \
    "$data/default.cfg" >"$work/folder/default.cfg"

# A lock left by a server that is gone is stale: Xvfb takes the display over.
if [ -e "/tmp/.X$number-lock" ] && kill -0 "$(tr -d ' ' <"/tmp/.X$number-lock")" 2>/dev/null; then
    echo "display $DISPLAY is in use (/tmp/.X$number-lock): stop that server first"
    exit 1
fi
Xvfb "$DISPLAY" -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
app=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

# Waits for a top-level window named exactly $1; prints its id.
wait_window() {
    local id=""
    for _ in $(seq 150); do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Waits for the program to end and sets `status` to its exit status, or "timeout".
wait_exit() {
    status=timeout
    for _ in $(seq 100); do
        if ! kill -0 "$app" 2>/dev/null; then
            wait "$app"
            status=$?
            app=""
            return
        fi
        sleep 0.1
    done
}

# Whether the picture $1 holds the colour $2 (hex, as ImageMagick names it).
has_colour() {
    local histogram
    histogram=$(convert "$1" -format %c histogram:info:-)
    grep -qi "$2" <<<"$histogram"
}

start_app() {
    "$trelvane" "$@" >"$work/app.out" 2>"$work/app.err" &
    app=$!
}

# 1. Start, look, click, close with WM_DELETE_WINDOW.
start_app --folder "$work/folder"
if wid=$(wait_window "Trelvane beta1"); then
    pass "window 'Trelvane beta1' is up"
    geometry=$(xwininfo -id "$wid")
    width=$(awk '/Width:/ {print $2}' <<<"$geometry")
    height=$(awk '/Height:/ {print $2}' <<<"$geometry")
    left=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
    top=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
    # No window manager: no frame, so the outer size is the window's own.
    [ "$width" = 574 ] && [ "$height" = 436 ] && pass "outer size 574 x 436 (8610 x 6540 twips)" ||
        fail "size ${width}x${height}, expected 574x436"
    sleep 0.5
    import -window root "$work/window.png"
    for colour in '#808080' '#008080' '#0000C0' '#008000' '#808000' '#800000'; do
        has_colour "$work/window.png" "$colour" || fail "zone colour $colour not on screen"
    done
    has_colour "$work/window.png" '#800080' && fail "reverse zone drawn while reverse is off"
    # The map's top edge gives the menu bar's height: gear 3's zone starts there (teal
    # from 500 twips right of the map's left edge).
    map_top=$(convert "$work/window.png" -crop "1x120+$((left + 8 + 100))+$top" +repage txt:- |
        awk -F'[,:]' '/#008080/ {print $2; exit}')
    if [ -n "$map_top" ]; then
        # R Gear/倒档 (Check5) lies at 6240, 2040 twips in the client area, the map at 120, 120.
        client_top=$((top + map_top - 8))
        xdotool mousemove $((left + 416 + 6)) $((client_top + 136 + 8)) click 1
        sleep 0.5
        import -window root "$work/window-reverse.png"
        has_colour "$work/window-reverse.png" '#800080' &&
            pass "a click on R Gear/倒档 draws the reverse zone" ||
            fail "the reverse zone did not appear after clicking R Gear/倒档"
    else
        fail "zone map not found in the screenshot"
    fi
    "$wm_close" "$wid"
    wait_exit
    [ "$status" = 0 ] && pass "WM_DELETE_WINDOW closes it with status 0" ||
        fail "close message: status $status"
else
    fail "no window named 'Trelvane beta1'"
fi

# 2. SIGTERM closes it with status 0.
start_app --folder "$work/folder"
if wait_window "Trelvane beta1" >/dev/null; then
    kill -TERM "$app"
    wait_exit
    [ "$status" = 0 ] && pass "SIGTERM closes it with status 0" || fail "SIGTERM: status $status"
else
    fail "no window for the SIGTERM case"
fi

# 3. First start without a folder: ~/.config/trelvane is made, the first start-up question
#    comes before the window, and SIGINT in the middle ends it with status 0, writing nothing.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="" start_app
if wait_window "Trelvane" >/dev/null; then
    [ -d "$home/.config/trelvane" ] && pass "the default folder ~/.config/trelvane is created" ||
        fail "no ~/.config/trelvane"
    xdotool search --name "^Trelvane beta1\$" >/dev/null 2>&1 &&
        fail "the main window is shown before the start-up questions"
    kill -INT "$app"
    wait_exit
    [ "$status" = 0 ] && pass "SIGINT during a start-up question: status 0" ||
        fail "SIGINT during start-up: status $status"
    [ -z "$(ls -A "$home/.config/trelvane")" ] && pass "nothing written" ||
        fail "files written: $(ls "$home/.config/trelvane")"
else
    fail "no start-up question box"
fi

# 3b. Enter answers the first start-up question with its default, Yes, although the device-id
#     rule's Tab goes out at start-up: it must not reach the box and move its focus. Yes leads
#     to the overwrite question, whose Y key writes default.cfg.
empty="$work/empty"
mkdir -p "$empty"
start_app --folder "$empty"
if box=$(wait_window "Trelvane"); then
    sleep 0.5
    xdotool windowfocus "$box" 2>/dev/null
    sleep 0.2
    xdotool key Return
    sleep 0.5
    box=$(xdotool search --onlyvisible --name "^Trelvane\$" 2>/dev/null | tail -n 1)
    [ -n "$box" ] && xdotool windowfocus "$box" 2>/dev/null
    sleep 0.2
    xdotool key y
    sleep 0.5
    [ -f "$empty/default.cfg" ] && pass "Enter answers the first start-up question Yes" ||
        fail "Enter did not answer the first start-up question Yes"
    kill -TERM "$app"
    wait_exit
else
    fail "no start-up question box for the Enter case"
fi

# 4. No display: a bilingual message naming trelvane-cli, status 1.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$trelvane" --folder "$work/folder" \
    >/dev/null 2>"$work/nodisplay.err"
status=$?
[ "$status" = 1 ] && grep -q trelvane-cli "$work/nodisplay.err" && grep -q '无窗口' "$work/nodisplay.err" &&
    pass "no display: status 1, points to trelvane-cli" || fail "no display: status $status"
DISPLAY=":$((number + 50))" "$trelvane" --folder "$work/folder" >/dev/null 2>"$work/baddisplay.err"
status=$?
[ "$status" = 1 ] && grep -q trelvane-cli "$work/baddisplay.err" &&
    pass "unreachable display: status 1, points to trelvane-cli" ||
    fail "unreachable display: status $status"

# 5. Options.
"$trelvane" --version | grep -q "Trelvane beta1" && pass "--version" || fail "--version"
"$trelvane" --help | grep -q -- "--folder" && pass "--help" || fail "--help"
"$trelvane" --no-such-option 2>/dev/null
[ $? = 2 ] && pass "unknown option: status 2" || fail "unknown option"

echo "$failures failed"
[ "$failures" = 0 ]
