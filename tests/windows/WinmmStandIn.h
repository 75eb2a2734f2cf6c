#pragma once

// What the stand-in winmm.dll of the tests (WinmmStandIn.cpp) and the tests share: joystick
// 0, which a test moves while a program reads it, in a named block of memory of the session.
// The stick is plugged in while a test holds the block.
#include <windows.h>

namespace trelvane::winmmtest {

constexpr const wchar_t* kMappingName = L"Local\\TrelvaneWinmmStandIn";

struct Shared {
    volatile LONG x;
    volatile LONG y;
    volatile LONG buttons;
    // joyGetPos calls that read it.
    volatile LONG reads;
};

} // namespace trelvane::winmmtest
