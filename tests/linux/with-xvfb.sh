#!/bin/sh
# with-xvfb.sh N M COMMAND...: runs COMMAND with DISPLAY=:N, an Xvfb with the usual
# extensions, and TRELVANE_NO_XTEST_DISPLAY=:M, an Xvfb without XTEST; stops both after.
# M may be "-": no second server.
set -u
n="$1"
m="$2"
shift 2

pids=""
cleanup() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start() {
    display="$1"
    shift
    # -noreset: the server would otherwise start over, refusing connections for a moment,
    # whenever the last client of one test has gone.
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" >"${TMPDIR:-/tmp}/trelvane-xvfb-$display.log" 2>&1 &
    pid=$!
    pids="$pids $pid"
    i=0
    while ! xdpyinfo -display ":$display" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "Xvfb :$display did not start (is the display in use?):" >&2
            cat "${TMPDIR:-/tmp}/trelvane-xvfb-$display.log" >&2
            exit 1
        fi
        i=$((i + 1))
        if [ "$i" -gt 100 ]; then
            echo "Xvfb :$display did not answer within 10 s" >&2
            exit 1
        fi
        sleep 0.1
    done
    # Another server may have answered on that display: ours must still be running.
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "Xvfb :$display did not start: the display is in use" >&2
        exit 1
    fi
}

start "$n"
if [ "$m" = "-" ]; then
    DISPLAY=":$n" "$@"
else
    start "$m" -extension XTEST
    DISPLAY=":$n" TRELVANE_NO_XTEST_DISPLAY=":$m" "$@"
fi
