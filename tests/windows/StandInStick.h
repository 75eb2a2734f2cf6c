// The joystick of the stand-in winmm.dll (StandInWinmm.cpp), which a test moves while
// trelvane.exe reads it: shared memory of the session under kStandInStickName.
#pragma once

#include <windows.h>

namespace trelvane::wintest {

inline constexpr const wchar_t* kStandInStickName = L"Local\\TrelvaneStandInStick";

struct StandInStickState {
    volatile LONG x;
    volatile LONG y;
    volatile LONG buttons;
    // joyGetPos calls that read it.
    volatile LONG reads;
};

} // namespace trelvane::wintest
