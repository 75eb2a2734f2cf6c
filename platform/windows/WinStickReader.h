#pragma once

#include "engine/Interfaces.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace trelvane {

// The joystick through the multimedia joystick interface: joyGetPos with the device id; the
// sticks plugged in are the ids that joyGetPos answers, named by joyGetDevCapsW.
class WinStickReader final : public StickReader {
public:
    // joyGetPos, or a stand-in that fills the record and gives the result code.
    using JoyGetPos = std::function<MMRESULT(UINT joystickId, JOYINFO* info)>;
    // The system calls the reader makes, or stand-ins.
    struct Joysticks {
        std::function<UINT()> count;                                   // joyGetNumDevs
        JoyGetPos position;                                            // joyGetPos
        std::function<MMRESULT(UINT joystickId, JOYCAPSW* caps)> caps; // joyGetDevCapsW
        std::function<std::uint64_t()> milliseconds;                   // GetTickCount64
    };
    // How often deviceChanges() asks which ids answer.
    static constexpr std::uint64_t kPlugCheckIntervalMs = 1000;

    WinStickReader();
    // The system's calls, with `joyGetPos` for the position.
    explicit WinStickReader(JoyGetPos joyGetPos);
    explicit WinStickReader(Joysticks joysticks);

    // The system has joystick slots at all.
    bool isAvailable() const override;
    // Fills X, Y, Z and the buttons from one joyGetPos; any result other than JOYERR_NOERROR
    // is a failed read, which leaves the sample as it was.
    bool read(std::int16_t deviceId, StickSample& sample) override;
    bool canListSticks() const override { return true; }
    // The ids of the system's slots that joyGetPos answers, each with its product name.
    std::vector<StickInfo> connectedSticks() override;
    // Counts the changes of the set of ids that answer, asked at most once a check interval;
    // between checks it calls nothing and allocates nothing.
    std::uint64_t deviceChanges() const override;

private:
    // The ids that answer, one bit each.
    std::uint32_t answeringIds() const;

    Joysticks m_joy;
    mutable bool m_baseline = false;
    mutable std::uint32_t m_answering = 0;
    mutable std::uint64_t m_lastCheck = 0;
    mutable std::uint64_t m_changes = 0;
};

} // namespace trelvane
