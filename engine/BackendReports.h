#pragma once

#include "engine/Interfaces.h"

#include <cstdint>
#include <string>

namespace trelvane {

// What the backends tell of themselves, as data: the window and the programs word it.

// A trouble the key output meets while it runs (on Linux: the virtual keyboard or XTest).
struct KeyOutputTrouble {
    enum class Kind {
        NoKeyForCode, // a code names no key here and is not sent; told once for each code
        WriteFailed,  // the virtual keyboard did not take a key event; told once
        GuardEnded,   // the process that releases the keys after a kill has ended on its own
    };
    Kind kind = Kind::NoKeyForCode;
    // NoKeyForCode: a scan code (E0-prefixed ones as 0xE0nn), else a virtual-key code.
    bool byScanCode = false;
    std::uint16_t code = 0;
    int systemError = 0; // WriteFailed: errno, 0 when the write was cut short
    std::string detail;  // GuardEnded: the guard's process name; never a sentence
    friend bool operator==(const KeyOutputTrouble&, const KeyOutputTrouble&) = default;
};

// Which backend serves each service, as a chooser picked them, and why the key output is not
// its first choice.
struct BackendChoice {
    // Null: the null backend of the service.
    enum class Stick { Null, Sdl, Winmm };
    enum class Keys { Null, Uinput, XTest, SendInput };
    enum class Shifter { Null, Uinput, VJoy };
    Stick stick = Stick::Null;
    std::string stickFailure; // the joystick library's own words for why it cannot start
    Keys keys = Keys::Null;
    // Why the first choice of key output (on Linux the virtual keyboard, uinput) cannot be
    // used; Kind::None when it is.
    DeviceTrouble keysTrouble;
    Shifter shifter = Shifter::Null;
    friend bool operator==(const BackendChoice&, const BackendChoice&) = default;
};

} // namespace trelvane
