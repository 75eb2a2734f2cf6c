// For the tests only: a winmm.dll with the functions trelvane.exe imports from it, joystick 0
// following the path a test laid in the block of StickStandIn.h. Wine loads it from the
// program's folder when told to prefer it to its own (WINEDLLOVERRIDES=winmm=n,b).
// Declared as winmm's own functions, not imported ones; winmm.def exports them.
#define _WINMM_
#include "tests/windows/StickStandIn.h"

#include <mmsystem.h>

using namespace trelvane::sticktest;

namespace {

HANDLE s_mapping = nullptr;
HANDLE s_mutex = nullptr;
Shared* s_shared = nullptr;

bool ready() {
    return s_shared != nullptr || openShared(&s_mapping, &s_mutex, &s_shared);
}

} // namespace

extern "C" {

UINT WINAPI joyGetNumDevs() {
    return 16;
}

MMRESULT WINAPI joyGetPos(UINT id, JOYINFO* info) {
    if (id != 0) {
        return JOYERR_UNPLUGGED;
    }
    if (!ready()) {
        return JOYERR_UNPLUGGED;
    }
    WaitForSingleObject(s_mutex, INFINITE);
    Shared& s = *s_shared;
    UINT x = 32767;
    UINT y = 32767;
    if (s.points > 0) {
        x = static_cast<UINT>(s.x[s.current]);
        y = static_cast<UINT>(s.y[s.current]);
        if (++s.readsOfIt >= kReadsPerPoint) {
            if (s.current + 1 < s.points) {
                ++s.current;
                s.readsOfIt = 0;
            } else {
                s.pathDone = 1;
            }
        }
    }
    ReleaseMutex(s_mutex);
    *info = JOYINFO{x, y, 32767, 0};
    return JOYERR_NOERROR;
}

MMRESULT WINAPI joyGetDevCapsW(UINT_PTR id, JOYCAPSW* caps, UINT size) {
    if (id != 0 || caps == nullptr || size < sizeof(JOYCAPSW)) {
        return JOYERR_PARMS;
    }
    *caps = JOYCAPSW{};
    lstrcpynW(caps->szPname, L"Stand-in stick", MAXPNAMELEN);
    caps->wXmax = 65535;
    caps->wYmax = 65535;
    caps->wNumButtons = 2;
    return JOYERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}

} // extern "C"
