#!/usr/bin/env bash
# scripts/check-layers on trees of its own: a tree whose includes all point down passes; the
# same tree with one wrong include for each rule fails, naming each one by file and line,
# and nothing else.
#   check_layers_test.sh CHECK_LAYERS WORK
set -euo pipefail
check="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"

# write TREE FILE INCLUDE: FILE of TREE holds a comment, a blank line, then the include on
# line 3.
write() {
    mkdir -p "$(dirname "$1/$2")"
    printf '// %s\n\n%s\n' "$2" "$3" >>"$1/$2"
}

# Includes each folder may have.
clean=(
    "engine/Ok.cpp|#include <vector>"
    "engine/Ok.h|#include <queue>"
    "engine/Comment.cpp|// #include <unistd.h> is named here, not included"
    "engine/Std.cpp|#include <csignal>"
    "files/Ok.cpp|#include \"engine/v9module.h\""
    "ui/Ok.cpp|#include \"files/Dialogs.h\""
    "ui/Ok.h|#include \"ui/Controls.h\""
    "ui/qt/Ok.cpp|#include <QWidget>"
    "ui/qt/Ok.h|#include <QtCore/QObject>"
    "ui/qt/Model.cpp|#include \"ui/Form2.h\""
    "ui/win32/Ok.cpp|#include <windows.h>"
    "ui/win32/Ok.h|#include <commctrl.h>"
    "platform/linux/Ok.cpp|#include <unistd.h>"
    "platform/linux/Sdl.cpp|#include <SDL.h>"
    "platform/linux/Wake.h|#include \"ui/WakeSource.h\""
    "platform/null/Desktop.h|#include \"ui/Desktop.h\""
    "platform/linux/Clock.h|#include \"ui/TickSource.h\""
    "text/Ok.cpp|#include <windows.h>"
    "platform/std/Files.h|#include \"files/FileAccess.h\""
    "app/cli/Ok.cpp|#include \"ui/qt/MainWindow.h\""
    "app/trelvane/Ok.cpp|#include \"platform/linux/SdlStickReader.h\""
    "tests/Ok.cpp|#include <sys/wait.h>"
)
# One wrong include for each rule and each kind of header it keeps out.
wrong=(
    "engine/Qt.cpp|#include <QString>"
    "files/QtModule.cpp|#include <QtCore/QString>"
    "ui/Sdl.cpp|#include <SDL2/SDL.h>"
    "engine/Xlib.h|#include <X11/Xlib.h>"
    "ui/Xcb.cpp|#include <xcb/xcb.h>"
    "files/Windows.cpp|#include <Windows.h>"
    "ui/Mm.cpp|#include <mmsystem.h>"
    "engine/Unistd.cpp|#include <unistd.h>"
    "files/Stat.cpp|#include <sys/stat.h>"
    "ui/Input.h|#include <linux/input.h>"
    "ui/Spaced.cpp|  #  include <dlfcn.h>"
    "ui/Backend.cpp|#include \"platform/linux/SdlStickReader.h\""
    "ui/App.cpp|#include \"app/cli/CliOutput.h\""
    "ui/QtShell.h|#include \"ui/qt/MainWindow.h\""
    "ui/Win32Shell.h|#include \"ui/win32/MainWindow.h\""
    "engine/Model.cpp|#include \"ui/Form2.h\""
    "files/Model.cpp|#include \"ui/Controls.h\""
    "ui/qt/Backend.cpp|#include \"platform/linux/StickWakeUp.h\""
    "ui/win32/Backend.cpp|#include \"platform/windows/WinText.h\""
    "ui/win32/App.cpp|#include \"app/windows/Main.h\""
    "ui/qt/Poll.cpp|#include <poll.h>"
    "ui/qt/Timer.cpp|#include <sys/timerfd.h>"
    "ui/qt/Win.cpp|#include <windows.h>"
    "ui/qt/Xcb.cpp|#include <xcb/xcb.h>"
    "text/Engine.cpp|#include \"engine/v9module.h\""
    "text/Platform.h|#include \"platform/windows/WinText.h\""
    "platform/linux/Texts.cpp|#include \"ui/KeyOutputTexts.h\""
    "platform/linux/Shell.cpp|#include \"ui/qt/MainWindow.h\""
    "platform/windows/Shell.cpp|#include \"ui/win32/MainWindow.h\""
    "platform/null/App.h|#include \"app/trelvane/Backends.h\""
)

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

for row in "${clean[@]}"; do
    write "$work/clean" "${row%%|*}" "${row#*|}"
done
if ! out="$("$check" "$work/clean" 2>&1)"; then
    fail "a tree whose includes point down was refused:"$'\n'"$out"
fi

cp -r "$work/clean" "$work/wrong"
for row in "${wrong[@]}"; do
    write "$work/wrong" "${row%%|*}" "${row#*|}"
done
status=0
out="$("$check" "$work/wrong" 2>&1)" || status=$?
echo "$out"
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
# Each named at the start of a line of the report.
named() { [[ $'\n'$out == *$'\n'"$1"* ]]; }
for row in "${wrong[@]}"; do
    named "${row%%|*}:3: #include " || fail "${row%%|*}:3 not named"
done
for row in "${clean[@]}"; do
    ! named "${row%%|*}:" || fail "${row%%|*} named, but its include is allowed"
done
exit "$failed"
