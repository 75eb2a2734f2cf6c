#pragma once

#include "engine/Interfaces.h"

#include <windows.h>

#include <mmsystem.h>

#include <functional>

namespace trelvane {

// The joystick through the multimedia joystick interface: joyGetPos with the device id.
class WinStickReader final : public StickReader {
public:
    // joyGetPos, or a stand-in that fills the record and gives the result code.
    using JoyGetPos = std::function<MMRESULT(UINT joystickId, JOYINFO* info)>;

    WinStickReader();
    explicit WinStickReader(JoyGetPos joyGetPos);

    // The system has joystick slots at all.
    bool isAvailable() const override;
    // Fills X, Y, Z and the buttons from one joyGetPos; any result other than JOYERR_NOERROR
    // is a failed read, which leaves the sample as it was.
    bool read(std::int16_t deviceId, StickSample& sample) override;

private:
    JoyGetPos m_joyGetPos;
};

} // namespace trelvane
