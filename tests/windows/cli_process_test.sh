#!/usr/bin/env bash
# trelvane-cli.exe as a process under wine: its script from a pipe, Ctrl+C while it waits
# for the next line, output nobody reads, and scripts that cannot be read.
#   cli_process_test.sh WINE_RUN PREFIX CLI CASES_DIR WORK
# Wine turns SIGINT into the console's Ctrl+C event; a program ended by Ctrl+C exits with
# STATUS_CONTROL_C_EXIT (0xC000013A), of which a Unix parent sees the low byte, 58.
set -u
wine_run="$1"
prefix="$2"
cli="$3"
cases="$4"
work="$5"

rm -rf "$work"
mkdir -p "$work/folder"
cp "$cases/readme/folder/"* "$work/folder/"
failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
run() {
    "$wine_run" "$prefix" "$cli" --folder "$work/folder" "$@"
}

# The script read from a pipe prints what it prints from a file.
run - <"$cases/readme/script.txt" >"$work/piped.txt" 2>"$work/piped.err"
status=$?
[ "$status" -eq 0 ] || fail "piped script: exit status $status: $(cat "$work/piped.err")"
cmp -s "$work/piped.txt" "$cases/readme/expected.txt" || fail "piped script: output differs"

# Gear 3 held while the program waits for its next line: Ctrl+C closes the window, which
# releases the keys, and the program ends as Ctrl+C ends it.
mkfifo "$work/fifo"
# Started directly, not through a function, so that $! is the program itself (wine-run
# execs it).
"$wine_run" "$prefix" "$cli" --folder "$work/folder" <"$work/fifo" >"$work/stopped.txt" \
    2>"$work/stopped.err" &
pid=$!
exec 3>"$work/fifo"
printf 'stick 32767 32767\nstick 32767 20000\nstick 30000 2000\n' >&3
gear_down='key vk=0x0000 scan=0x002E flags=8'
for _ in $(seq 300); do
    grep -qx "$gear_down" "$work/stopped.txt" && break
    sleep 0.1
done
if grep -qx "$gear_down" "$work/stopped.txt"; then
    kill -INT "$pid"
    wait "$pid"
    status=$?
    [ "$status" -eq 58 ] || fail "Ctrl+C: exit status $status, expected 58"
    after="$(sed -n "/^$gear_down\$/,\$p" "$work/stopped.txt" | tail -n +2)"
    expected='key vk=0x0000 scan=0x002E flags=10'
    [ "$after" = "$expected" ] || fail "Ctrl+C: after the gear key came: $after"
    [ ! -s "$work/stopped.err" ] || fail "Ctrl+C: standard error: $(cat "$work/stopped.err")"
else
    fail "Ctrl+C: gear 3 never went down: $(cat "$work/stopped.txt" "$work/stopped.err")"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
fi
exec 3>&-

# Output that nobody reads any more: status 1 and the reason.
{
    run "$cases/readme/script.txt" 2>"$work/gone.err"
    echo $? >"$work/gone.status"
} | true
status="$(cat "$work/gone.status")"
[ "$status" -eq 1 ] || fail "reader gone: exit status $status"
grep -q '^trelvane-cli: cannot write the output: ' "$work/gone.err" ||
    fail "reader gone: standard error: $(cat "$work/gone.err")"

# Scripts that cannot be read: status 1, the reason, nothing run.
for script in "$work/folder" "$work/none.txt"; do
    run "$script" </dev/null >"$work/unread.txt" 2>"$work/unread.err"
    status=$?
    [ "$status" -eq 1 ] || fail "$script: exit status $status"
    grep -q "^trelvane-cli: cannot read the script $script: " "$work/unread.err" ||
        fail "$script: standard error: $(cat "$work/unread.err")"
    [ ! -s "$work/unread.txt" ] || fail "$script: printed $(cat "$work/unread.txt")"
done

exit "$failed"
