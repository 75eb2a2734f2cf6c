#!/usr/bin/env bash
# The window program under Xvfb, as a user meets it: it starts on a folder with both
# settings files, shows its window with the right title and size, draws the zone map,
# takes a click, and closes with status 0 on the window manager's close message and on
# SIGTERM; without a display it points to trelvane-cli. However it ends while it holds a gear
# key (signals, SIGKILL, its window destroyed, the X server gone), the key goes up.
#   window_test.sh TRELVANE HELPER_DIR VIRTUAL_STICK_LIB DATA_DIR WORK_DIR DISPLAY_NUMBER
# HELPER_DIR holds wm_close and key_window; the library puts a joystick into the program.
# Xvfb runs on DISPLAY_NUMBER, and on DISPLAY_NUMBER + 5 (without XTEST) and + 6 (stopped on
# purpose). The program's one-copy lock has one place per user: the run gets places of its own
# (scripts/lib/own-lock-place.sh), where it meets neither the user's Trelvane nor another run.
set -uo pipefail
if [ ! -e /run/user/.own-lock-place ]; then
    exec sh "$(dirname "$0")/../../scripts/lib/own-lock-place.sh" bash "$0" "$@"
fi
session="/run/user/$(id -u)" own="/tmp/trelvane-$(id -u)"

trelvane="$1" helpers="$2" stick_lib="$3" data="$4" work="$5" number="$6"
wm_close="$helpers/wm_close" key_window="$helpers/key_window"
export DISPLAY=":$number"
# The program is started by this script in the background, where the shell leaves SIGINT and
# SIGQUIT ignored, as the program then does: it gets the default handling of every signal.
# No core files from the signals sent on purpose.
ulimit -c 0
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

# Starts an Xvfb on display number $1 with the options after it; sets `server` to its pid.
# -noreset: the server would otherwise start over, refusing connections for a moment,
# whenever its last client has gone.
start_server() {
    local n="$1"
    shift
    # A lock whose server is gone is stale: Xvfb takes the display over.
    local holder
    holder=$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)
    if [ -n "$holder" ] && [ -d "/proc/$holder" ]; then
        echo "display :$n is in use (/tmp/.X$n-lock, process $holder): stop that server first"
        exit 1
    fi
    Xvfb ":$n" -nolisten tcp -noreset -screen 0 1280x1024x24 "$@" >"$work/xvfb-$n.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        xdpyinfo -display ":$n" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb :$n did not start"
    cat "$work/xvfb-$n.log"
    exit 1
}

app=""
watcher=""
servers=""
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$watcher" ] && kill "$watcher" 2>/dev/null
    for pid in $servers; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
start_server "$number"
servers="$server"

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
    for _ in $(seq 200); do
        if ! kill -0 "$app" 2>/dev/null; then
            wait "$app"
            status=$?
            app=""
            return
        fi
        sleep 0.1
    done
}

# Runs the command "$@" until it succeeds, for up to 15 s; false when it never did.
wait_for() {
    for _ in $(seq 150); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The state of the process $1 as /proc shows it: R, S, T (stopped) and so on.
process_state() {
    sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1
}
process_stopped() { [ "$(process_state "$1")" = T ]; }
process_going_on() { [ -n "$(process_state "$1")" ] && ! process_stopped "$1"; }

# Whether the window $1 lies above the window $2 (X ids in decimal) among the root's children.
stacked_above() {
    local order above below
    order=$(xwininfo -root -children | awk '$1 ~ /^0x/ {print $1}') # the top one first
    above=$(grep -nx "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
    below=$(grep -nx "$(printf '0x%x' "$2")" <<<"$order" | cut -d: -f1)
    [ -n "$above" ] && [ -n "$below" ] && [ "$above" -lt "$below" ]
}

# Whether the picture $1 holds the colour $2 (hex, as ImageMagick names it).
has_colour() {
    local histogram
    histogram=$(convert "$1" -format %c histogram:info:-)
    grep -qi "$2" <<<"$histogram"
}

start_app() {
    env --default-signal "$trelvane" "$@" >"$work/app.out" 2>"$work/app.err" &
    app=$!
}

# The program with a joystick standing in gear 3 (30000, 2000): it presses gear 3's key, the
# key 7 (X key code 16), at its first tick.
start_app_in_gear() {
    env --default-signal ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        LD_PRELOAD="$stick_lib" TRELVANE_TEST_STICK=30000,2000 \
        "$trelvane" --folder "$work/folder" >"$work/app.out" 2>"$work/app.err" &
    app=$!
}

# A focused window of the test that logs the key events reaching it to $work/keys.log; its X
# id in `watcher_window`.
start_watcher() {
    "$key_window" >"$work/keys.log" 2>&1 &
    watcher=$!
    wait_line "ready" || fail "the test's key window did not start"
    watcher_window=$(sed -n 's/^window //p' "$work/keys.log")
}
stop_watcher() {
    kill "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    watcher=""
}
# Waits up to 10 s for the line $1 in the key log.
wait_line() {
    for _ in $(seq 100); do
        grep -qx "$1" "$work/keys.log" && return 0
        sleep 0.1
    done
    return 1
}
# Whether the X server has gear 3's key down.
key_down() { "$key_window" --down 16; }
key_up() { ! key_down; }
# Whether gear 3's key is up at the server and its release was the last event at the test's
# window, no press following it.
key_released() {
    wait_line "release 16" || return 1
    sleep 0.3
    [ "$(tail -n 1 "$work/keys.log")" = "release 16" ] && ! "$key_window" --down 16
}

# The client area's top left corner in root coordinates, below the menu bar; case 1 finds it.
client_left="" client_top=""
# Clicks the main window at ($1, $2) pixels in its client area.
click_in_client() {
    xdotool mousemove $((client_left + $1)) $((client_top + $2)) click 1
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
    # No window manager: no frame, so the outer size is the window's own: 8610 x 6540 twips,
    # grown to hold the stick's status line below Resize Effect Zone (its foot at 6255 twips,
    # 417 px, below a menu bar of some 20 px).
    [ "$width" = 574 ] && [ "$height" -gt 436 ] && [ "$height" -le 480 ] &&
        pass "outer size 574 x $height (8610 x 6540 twips and the status line)" ||
        fail "size ${width}x${height}, expected 574 x 437 to 480"
    sleep 0.5
    import -window root "$work/window.png"
    for colour in '#808080' '#008080' '#0000C0' '#008000' '#808000' '#800000'; do
        has_colour "$work/window.png" "$colour" || fail "zone colour $colour not on screen"
    done
    has_colour "$work/window.png" '#800080' && fail "reverse zone drawn while reverse is off"
    # The map's top edge gives the menu bar's height: gear 3's zone starts there (teal
    # from 500 twips right of the map's left edge). Later cases click there too.
    map_top=$(convert "$work/window.png" -crop "1x120+$((left + 8 + 100))+$top" +repage txt:- |
        awk -F'[,:]' '/#008080/ {print $2; exit}')
    if [ -n "$map_top" ]; then
        # R Gear/倒档 (Check5) lies at 6240, 2040 twips in the client area, the map at 120, 120.
        client_left=$left client_top=$((top + map_top - 8))
        click_in_client $((416 + 6)) $((136 + 8))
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

# 2b. One copy per user, whatever the environment says: a second start, given another runtime
#     folder, none, or one that is not there, says that Trelvane is already running, on
#     standard error and in a box with the information icon, brings the first one's window
#     to the front and ends with status 1, leaving the first alone. The lock lives in the
#     session folder /run/user/UID, or without one in /tmp/trelvane-UID. Killed outright, the
#     first leaves no lock behind: the kernel lets go of it, and a new copy starts.
# Waits for a window named exactly $2 of the process $1; prints its id.
wait_window_of() {
    local id=""
    for _ in $(seq 150); do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null |
            head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Whether the window $1 shows the information icon, whose "i" is the only pure blue of a box.
shows_information_icon() {
    import -window "$1" "$work/box.png" 2>/dev/null && has_colour "$work/box.png" '#0000FF'
}
# Starts a second copy with the environment "$@" (as env takes it) while the first runs, with
# a window of the test's above the first one's window; the second's box is closed, and its
# status and standard error are checked.
second_copy_refused() {
    local what="$1" second box second_status first_window
    shift
    first_window=$(wait_window_of "$app" "Trelvane beta1")
    start_watcher
    stacked_above "$watcher_window" "$first_window" ||
        fail "$what: the test's window is not above the first copy's to begin with"
    env "$@" "$trelvane" --folder "$work/folder" >/dev/null 2>"$work/second.err" &
    second=$!
    if box=$(wait_window_of "$second" "Trelvane"); then
        wait_for stacked_above "$first_window" "$watcher_window" &&
            pass "$what: the first copy's window comes to the front" ||
            fail "$what: the first copy's window stays behind the test's"
        wait_for shows_information_icon "$box" &&
            pass "$what: the second copy's box shows the information icon" ||
            fail "$what: no information icon in the second copy's box"
        "$wm_close" "$box"
    else
        fail "$what: no box from the second copy"
    fi
    for _ in $(seq 100); do
        kill -0 "$second" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$second" 2>/dev/null
    wait "$second"
    second_status=$?
    [ "$second_status" = 1 ] && grep -q 'Trelvane is already running' "$work/second.err" &&
        grep -q 'Trelvane 已在运行' "$work/second.err" &&
        pass "$what: a second copy says Trelvane is already running and ends with status 1" ||
        fail "$what: second copy status $second_status, said: $(cat "$work/second.err")"
    kill -0 "$app" 2>/dev/null && pass "$what: the first copy runs on" ||
        fail "$what: the first copy is gone"
    stop_watcher
}
mkdir -p "$work/runtime2" "$work/tmp" && chmod 700 "$work/runtime2"
# The second copy's environment, for env: what it is given, then the assignments.
seconds=(
    "another runtime folder|XDG_RUNTIME_DIR=$work/runtime2 TMPDIR=$work/tmp"
    "no runtime folder|-u XDG_RUNTIME_DIR TMPDIR=$work/tmp"
    "a runtime folder that is not there|XDG_RUNTIME_DIR=$work/not-there"
)
# Where the lock lives: with the session folder, and without it.
for place in "$session" "$own"; do
    [ "$place" = "$own" ] && mv "$session" "$session.away"
    start_app --folder "$work/folder"
    if wait_window "Trelvane beta1" >/dev/null; then
        [ -e "$place/trelvane.lock" ] && pass "the lock is in $place" ||
            fail "no lock in $place: $(ls "$session" "$own" 2>&1)"
        for row in "${seconds[@]}"; do
            read -ra environment <<<"${row#*|}"
            second_copy_refused "lock in $place, ${row%%|*}" "${environment[@]}"
        done
        kill -KILL "$app"
        wait "$app" 2>/dev/null
        app=""
        start_app --folder "$work/folder"
        wait_window "Trelvane beta1" >/dev/null &&
            pass "lock in $place: after SIGKILL of the first, a new copy starts" ||
            fail "no window after SIGKILL of the first copy: $(cat "$work/app.err")"
        kill -TERM "$app"
        wait_exit
    else
        fail "no window for the one-copy case, lock in $place: $(cat "$work/app.err")"
    fi
    [ "$place" = "$own" ] && mv "$session.away" "$session"
done

# 2c. No lock can be had (no session folder, and the folder under /tmp is not the user's
#     alone): the program does not start; it says why in both languages, on standard error and
#     in a box, and ends with status 1.
mv "$session" "$session.away" && chmod 755 "$own"
start_app --folder "$work/folder"
if box=$(wait_window_of "$app" "Trelvane"); then
    "$wm_close" "$box"
else
    fail "no lock: no box"
fi
wait_exit
[ "$status" = 1 ] && grep -q "cannot make sure that it runs only once ($own is not" "$work/app.err" &&
    grep -q '无法确保只运行一个副本' "$work/app.err" &&
    pass "no lock to be had: the program says why and ends with status 1" ||
    fail "no lock to be had: status $status, said: $(cat "$work/app.err")"
if [ -n "$app" ]; then
    kill -KILL "$app"
    wait_exit
fi
chmod 700 "$own" && mv "$session.away" "$session"

# 3. First start without a folder: ~/.config/trelvane is made, ~/.config too, both for the
#    user alone whatever the umask; the first start-up question comes before the window, and
#    SIGINT in the middle ends it with status 0, writing nothing.
umask 022
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_CONFIG_HOME="" start_app
if wait_window "Trelvane" >/dev/null; then
    [ -d "$home/.config/trelvane" ] && pass "the default folder ~/.config/trelvane is created" ||
        fail "no ~/.config/trelvane"
    modes="$(stat -c %a "$home/.config") $(stat -c %a "$home/.config/trelvane")"
    [ "$modes" = "700 700" ] && pass "~/.config and ~/.config/trelvane are made with mode 700" ||
        fail "~/.config and ~/.config/trelvane made with modes $modes"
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

# 3c. $XDG_CONFIG_HOME/trelvane where XDG_CONFIG_HOME is not there yet: the folders made are
#     the user's alone, the folder that was there keeps its mode.
mkdir -p "$work/xdg" && chmod 755 "$work/xdg"
HOME="$home" XDG_CONFIG_HOME="$work/xdg/a/config" start_app
if wait_window "Trelvane" >/dev/null; then
    modes=""
    for d in xdg xdg/a xdg/a/config xdg/a/config/trelvane; do
        modes="$modes $(stat -c %a "$work/$d" 2>/dev/null || echo none)"
    done
    [ "$modes" = " 755 700 700 700" ] &&
        pass "the missing folders of XDG_CONFIG_HOME are made with mode 700" ||
        fail "xdg, a, config, trelvane have modes$modes"
    kill -TERM "$app"
    wait_exit
else
    fail "no start-up question box with XDG_CONFIG_HOME"
fi

# 3b. Enter answers the first start-up question with its default, Yes: nothing the program does
#     at start-up moves the box's focus. Yes leads to the overwrite question, whose Y key writes
#     default.cfg.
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

# 6. Ended in gear, each way a program can end: the key goes up at the focused window of the
#    test. SIGKILL leaves it to the program's XTest watchdog; the crash signals release in
#    their handler and end the program with the signal; the quit signals close it.
#    signal  exit status
ends=(
    "KILL 137"
    "SEGV 139"
    "ABRT 134"
    "BUS 135"
    "FPE 136"
    "QUIT 0"
    "TERM 0"
    "INT 0"
    "HUP 0"
)
# Starts the program in gear, ends it by the command "$@" once gear 3's key is down, and
# checks the exit status ($expected) and that the key went up; $label names the case.
end_in_gear() {
    start_watcher
    start_app_in_gear
    if wait_line "press 16"; then
        "$@"
        wait_exit
        [ "$status" = "$expected" ] && pass "$label: status $expected" ||
            fail "$label: status $status, expected $expected"
        key_released && pass "$label: the key went up" || fail "$label: the key stayed down"
    else
        fail "$label: the program did not press gear 3's key"
        kill -KILL "$app" 2>/dev/null
        wait_exit
    fi
    stop_watcher
}
send_signal() {
    kill "-$1" "$app"
}
for end in "${ends[@]}"; do
    read -r signal expected <<<"$end"
    label="SIG$signal in gear"
    end_in_gear send_signal "$signal"
done

# 6b. Stopped in gear by Ctrl+Z (SIGTSTP to the job's process group, as the terminal sends
#     it), SIGTTIN or SIGTTOU: the key goes up before the program stops, or the X server would
#     repeat it all the while; SIGCONT lets it go on. Started as a job of its own, as a shell
#     with job control starts it: the kernel stops no process group that no shell could
#     continue.
for signal in TSTP TTIN TTOU; do
    label="SIG$signal in gear"
    start_watcher
    set -m
    start_app_in_gear
    set +m
    if wait_line "press 16"; then
        kill "-$signal" -- "-$app"
        wait_for process_stopped "$app" && pass "$label: the program stops" ||
            fail "$label: the program did not stop (state $(process_state "$app"))"
        key_released && pass "$label: the key went up" || fail "$label: the key stayed down"
        kill -CONT -- "-$app"
        wait_for process_going_on "$app" && pass "$label: SIGCONT lets it go on" ||
            fail "$label: still $(process_state "$app") after SIGCONT"
        kill -TERM "$app"
        wait_exit
        [ "$status" = 0 ] && pass "$label: then SIGTERM closes it with status 0" ||
            fail "$label: SIGTERM after SIGCONT: status $status"
    else
        fail "$label: the program did not press gear 3's key"
        kill -KILL "$app" 2>/dev/null
        wait_exit
    fi
    stop_watcher
done

# 6c. A kill by the program's name (pkill, pkill -f, killall) does not take XTest's watchdog,
#     tlv-keyguard: killed in gear that way, the program leaves the key to the watchdog, which
#     releases it. Each command runs with signal 0, which ends nothing, to show whom it would
#     reach among all the machine's processes; the test kills those of them that are its own.
#     command              with signal 0
kills_by_name=(
    "pkill trelvane|pkill -0 -e trelvane"
    "pkill -f trelvane|pkill -0 -e -f trelvane"
    "killall trelvane|killall -v -s 0 trelvane"
)
# The pids the command "$@" reached ("NAME killed (pid N)", "Killed NAME(N) with signal 0").
reached_by() {
    "$@" 2>&1 | sed -nE 's/.*\((pid )?([0-9]+)\).*/\2/p'
}
for row in "${kills_by_name[@]}"; do
    label="${row%%|*} in gear"
    read -ra command <<<"${row#*|}"
    start_watcher
    start_app_in_gear
    if wait_line "press 16"; then
        # The program's only child is its watchdog.
        watchdog=$(pgrep -P "$app")
        [ "$(pgrep -P "$app" -x tlv-keyguard)" = "$watchdog" ] ||
            fail "$label: the watchdog is not named tlv-keyguard: $(pgrep -P "$app" -l)"
        reached=$(reached_by "${command[@]}")
        grep -qx "$app" <<<"$reached" && pass "$label: reaches the program" ||
            fail "$label: does not reach the program ($reached)"
        [ -n "$watchdog" ] && ! grep -qx "$watchdog" <<<"$reached" &&
            pass "$label: does not reach the watchdog" ||
            fail "$label: reaches the watchdog, '$watchdog'"
        for pid in $reached; do
            if [ "$pid" = "$app" ] || [ "$pid" = "$watchdog" ]; then
                kill -KILL "$pid"
            fi
        done
        wait_exit
        [ "$status" = 137 ] && pass "$label: status 137" || fail "$label: status $status"
        key_released && pass "$label: the key went up" || fail "$label: the key stayed down"
    else
        fail "$label: the program did not press gear 3's key"
        kill -KILL "$app" 2>/dev/null
        wait_exit
    fi
    stop_watcher
done

# 6d. The watchdog killed on its own: the window's status line (its whole text on standard
#     error) says that the keys are no longer safe against a kill, and the program runs on.
start_app --folder "$work/folder"
if wait_window "Trelvane beta1" >/dev/null; then
    watchdog=$(pgrep -P "$app")
    [ -n "$watchdog" ] && kill -KILL "$watchdog"
    wait_for grep -q 'The key guard tlv-keyguard, which releases the gear keys' "$work/app.err" &&
        grep -q '若 Trelvane 此后被强制结束，它按住的档位键会一直保持按下' "$work/app.err" &&
        pass "the watchdog killed: the program says that keys are not safe against a kill" ||
        fail "the watchdog killed (pid '$watchdog'): nothing said: $(cat "$work/app.err")"
    kill -TERM "$app"
    wait_exit
    [ "$status" = 0 ] && pass "the watchdog killed: the program runs on, SIGTERM closes it" ||
        fail "the watchdog killed: status $status"
else
    fail "no window for the watchdog case"
fi

# 7. Its window destroyed by another client (xdotool windowclose calls XDestroyWindow), or its
#    connection closed by one (xdotool windowkill, as xkill): the program ends, the key up.
#    how      exit status
destroys=(
    "windowclose 0"
    "windowkill 1"
)
destroy_window() {
    xdotool "$1" "$(wait_window "Trelvane beta1")"
}
for destroy in "${destroys[@]}"; do
    read -r how expected <<<"$destroy"
    label="xdotool $how in gear"
    end_in_gear destroy_window "$how"
done

# 7b. A box destroyed by another client (xdotool windowclose) counts as answered with its
#     default button, and the ticks go on: in gear, the box of the first "<-- ?" button
#     (Command4, at 7560, 1080 twips in the client area) puts the key up, and once the box is
#     gone the next tick presses it again. The key's state is asked of the X server, since the
#     box takes the focus from the test's window.
start_watcher
start_app_in_gear
if [ -z "$client_top" ]; then
    fail "a box destroyed: the client area was not found in case 1"
elif wait_line "press 16" && wait_window "Trelvane beta1" >/dev/null; then
    click_in_client $(((7560 + 735 / 2) / 15)) $(((1080 + 255 / 2) / 15))
    if box=$(wait_window_of "$app" "Trelvane"); then
        wait_for key_up || fail "a box destroyed: the key stayed down while the box was open"
        xdotool windowclose "$box"
        wait_for key_down && pass "a box destroyed: the ticks go on and press the key again" ||
            fail "a box destroyed: no tick pressed the key again"
        kill -TERM "$app"
        wait_exit
        [ "$status" = 0 ] && pass "a box destroyed: SIGTERM then closes it with status 0" ||
            fail "a box destroyed: SIGTERM: status $status"
        wait_for key_up || fail "a box destroyed: the key stayed down at the end"
    else
        fail "a box destroyed: the click opened no box"
    fi
else
    fail "a box destroyed: the program did not press gear 3's key"
fi
if [ -n "$app" ]; then
    kill -KILL "$app"
    wait_exit
fi
stop_watcher

# 8. nohup leaves SIGHUP ignored, and so does the program: it keeps running.
env --default-signal nohup "$trelvane" --folder "$work/folder" >"$work/app.out" 2>"$work/app.err" &
app=$!
if wait_window "Trelvane beta1" >/dev/null; then
    kill -HUP "$app"
    sleep 1
    kill -0 "$app" 2>/dev/null && pass "under nohup SIGHUP leaves it running" ||
        fail "under nohup SIGHUP ended it"
    kill -TERM "$app" 2>/dev/null
    wait_exit
else
    fail "no window under nohup"
fi

# 9. A quit signal while the start-up box saying that no key can be sent is open (an X server
#    without XTEST, no /dev/uinput) ends the program instead of going on to its window.
no_xtest=$((number + 5))
start_server "$no_xtest" -extension XTEST
servers="$servers $server"
for signal in TERM INT; do
    DISPLAY=":$no_xtest" start_app --folder "$work/folder"
    if DISPLAY=":$no_xtest" wait_window "Trelvane" >/dev/null; then
        kill "-$signal" "$app"
        wait_exit
        [ "$status" = 0 ] && pass "SIG$signal during the cannot-send-keys box ends it, status 0" ||
            fail "SIG$signal during the cannot-send-keys box: status $status"
    else
        fail "no cannot-send-keys box"
    fi
    kill -KILL "$app" 2>/dev/null
    app=""
done

# 10. The X server goes away while the program holds a key: it ends at once, and nothing in its
#     exit handlers uses the lost connection or crashes.
lost=$((number + 6))
start_server "$lost"
gone="$server"
DISPLAY=":$lost" start_app_in_gear
if DISPLAY=":$lost" wait_window "Trelvane beta1" >/dev/null; then
    sleep 0.5
    kill "$gone"
    wait "$gone" 2>/dev/null
    wait_exit
    [ "$status" = 1 ] && pass "the X server gone: the program ends, status 1" ||
        fail "the X server gone: status $status"
    grep -E "AddressSanitizer|runtime error|X connection to|XIO" "$work/app.err" &&
        fail "the X server gone: errors at the end (above)"
else
    fail "no window on the server to stop"
    kill "$gone" 2>/dev/null
fi

echo "$failures failed"
[ "$failures" = 0 ]
