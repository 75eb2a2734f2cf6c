// For the tests only: a winmm.dll with the functions trelvane.exe takes from winmm, whose
// joystick 0 is the stick of WinmmStandIn.h, there while a test holds its block; every other
// slot is empty, and the timer period is left as it is. Wine loads it from the program's
// folder when told to prefer it to its own.
#include "tests/windows/WinmmStandIn.h"

#include <mmsystem.h>

using namespace trelvane::winmmtest;

namespace {

Shared* stick() {
    static Shared* shared = nullptr;
    if (shared == nullptr) {
        if (HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kMappingName)) {
            shared = static_cast<Shared*>(
                MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
        }
    }
    return shared;
}

} // namespace

// Exported under winmm's names by WinmmStandIn.def.
extern "C" {

UINT WINAPI standInJoyGetNumDevs() {
    return 16;
}

MMRESULT WINAPI standInJoyGetPos(UINT id, JOYINFO* info) {
    Shared* state = stick();
    if (id != 0 || state == nullptr) {
        return JOYERR_UNPLUGGED;
    }
    info->wXpos = static_cast<UINT>(state->x);
    info->wYpos = static_cast<UINT>(state->y);
    info->wZpos = 0;
    info->wButtons = static_cast<UINT>(state->buttons);
    InterlockedIncrement(&state->reads);
    return JOYERR_NOERROR;
}

MMRESULT WINAPI standInJoyGetDevCapsW(UINT_PTR id, JOYCAPSW* caps, UINT size) {
    if (id != 0 || stick() == nullptr) {
        return JOYERR_UNPLUGGED;
    }
    if (caps == nullptr || size < sizeof *caps) {
        return JOYERR_PARMS;
    }
    *caps = JOYCAPSW{};
    lstrcpynW(caps->szPname, L"Stand-in stick", MAXPNAMELEN);
    caps->wXmax = 65535;
    caps->wYmax = 65535;
    caps->wNumButtons = 2;
    return JOYERR_NOERROR;
}

MMRESULT WINAPI standInTimeBeginPeriod(UINT) {
    return TIMERR_NOERROR;
}

MMRESULT WINAPI standInTimeEndPeriod(UINT) {
    return TIMERR_NOERROR;
}

} // extern "C"
