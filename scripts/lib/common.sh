# Shared by scripts/run and scripts/test: installs what is missing, then builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Debian packages the build and the tests need.
BUILD_PACKAGES=(cmake ninja-build g++ pkg-config)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev)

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

# --- Windows: the MinGW-w64 cross build, tested under wine64 ------------------------------
# Never wine32: 32-bit programs cannot run here and the package breaks wine64.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest)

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
}

wine_session_stop() {
    WINEPREFIX="$(wine_prefix)" wineserver -k 2>/dev/null || true
}
