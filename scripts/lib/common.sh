# Shared by the scripts: installs what is missing, builds a preset, and runs wine.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages, by what needs them.
# The two programs: the build tools, Qt 6 for the window, SDL2 for the joystick, XTest for
# keys without uinput, XInput for where the keys at the window came from, and a CJK font for
# the window's Chinese captions. scripts/run installs only these.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libsdl2-dev
    libxtst-dev libxi-dev libx11-dev fonts-wqy-microhei)
# The Debian package (dpkg-shlibdeps needs dpkg-dev and file).
PACKAGE_PACKAGES=(dpkg-dev file)
# The tests and benchmarks: GoogleTest, Google Benchmark and clang-format; the window and
# the Linux backends under Xvfb, with screenshots; the package and its checks.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang-format xvfb xauth x11-utils
    xdotool imagemagick "${PACKAGE_PACKAGES[@]}")
# Only scripts/test checks the package's desktop file and the package itself.
CHECK_PACKAGES=(desktop-file-utils lintian)
# Only scripts/fuzz needs clang and its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
}

jobs() { nproc 2>/dev/null || echo 2; }

build_preset() {
    local preset="$1"
    cmake --preset "$preset" -S "$ROOT" >/dev/null
    cmake --build --preset "$preset" -j "$(jobs)"
}

# Fails, listing them, when tracked C++ files are not formatted as .clang-format says.
check_format() {
    local files=() f
    if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        while IFS= read -r f; do
            [ -f "$ROOT/$f" ] && files+=("$f")
        done < <(git -C "$ROOT" ls-files '*.cpp' '*.h')
    else
        while IFS= read -r f; do
            files+=("$f")
        done < <(cd "$ROOT" && find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
    fi
    echo "Checking the formatting of ${#files[@]} files"
    (cd "$ROOT" && clang-format --dry-run -Werror "${files[@]}")
}

# Fails, naming each file and line, when an include points up the layers (see the README's
# "Layers"; the rules are in scripts/check-layers).
check_layers() {
    "$ROOT/scripts/check-layers" "$ROOT"
}

# --- Windows: the MinGW-w64 cross build, tested under wine64 ------------------------------
# Never wine32: 32-bit programs cannot run here and the package breaks wine64.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
# The window program under wine needs an X server (Xvfb), a CJK font for its Chinese
# captions and wine's own fonts for the title bar's buttons; screenshots are taken with
# ImageMagick.
WINDOWS_PACKAGES+=(xvfb xauth x11-utils fonts-wqy-microhei fonts-wine imagemagick)
WINE_DISPLAY_NUMBER=51

wine_prefix() { echo "$ROOT/build/windows/wineprefix"; }

# A wine server that stays up for the whole test run, with wine's background programs
# (services, the desktop) already started: started by a test instead, they would keep its
# output open, and CTest would wait for them.
wine_session_start() {
    local prefix
    prefix="$(wine_prefix)"
    "$ROOT/cmake/wine-run" "$prefix"
    WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
    "$ROOT/cmake/wine-run" "$prefix" rundll32.exe user32.dll,GetDesktopWindow \
        </dev/null >/dev/null 2>&1 || true
    wine_prefix_settings
}

wine_session_stop() {
    WINEPREFIX="$(wine_prefix)" wineserver -k 2>/dev/null || true
}

# The display wine's windows open on: an Xvfb of its own, started before the wine server,
# since wine's desktop stays on the display that was set when its background programs
# started. Sets DISPLAY; wine_display_stop ends the server.
WINE_XVFB_PID=""
wine_display_start() {
    local number="${1:-$WINE_DISPLAY_NUMBER}"
    Xvfb ":$number" -nolisten tcp -noreset -screen 0 1280x1024x24 \
        >"${TMPDIR:-/tmp}/trelvane-wine-xvfb-$number.log" 2>&1 &
    WINE_XVFB_PID=$!
    local _
    for _ in $(seq 100); do
        if xdpyinfo -display ":$number" >/dev/null 2>&1; then
            export DISPLAY=":$number"
            return 0
        fi
        kill -0 "$WINE_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "Xvfb :$number did not start (is the display in use?)" >&2
    return 1
}

wine_display_stop() {
    if [ -n "$WINE_XVFB_PID" ]; then
        kill "$WINE_XVFB_PID" 2>/dev/null || true
        wait "$WINE_XVFB_PID" 2>/dev/null || true
        WINE_XVFB_PID=""
    fi
}

# The prefix's settings for windows on Xvfb, where no window manager runs:
# - wine draws each window whole, frame and title bar included, and does not wait for a
#   window manager that never answers (2 s for every window that closes);
# - the fonts wine draws its dialogs and title bars with;
# - Chinese captions in wine's dialog fonts: a CJK font linked to them, as Windows itself
#   does (otherwise they draw as boxes).
wine_prefix_settings() {
    local prefix font
    prefix="$(wine_prefix)"
    # Wine's own fonts (Tahoma for the dialogs, Marlett for the title bar's buttons), which
    # this wine build does not look for where Debian puts them.
    for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
        if [ -f "/usr/share/wine/fonts/$font" ] && [ ! -f "$prefix/drive_c/windows/Fonts/$font" ]; then
            cp "/usr/share/wine/fonts/$font" "$prefix/drive_c/windows/Fonts/"
        fi
    done
    "$ROOT/cmake/wine-run" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' \
        /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1 || true
    for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" "Segoe UI"; do
        "$ROOT/cmake/wine-run" "$prefix" reg add \
            'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
            /v "$font" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f \
            </dev/null >/dev/null 2>&1 || true
    done
}
