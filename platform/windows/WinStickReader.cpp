#include "platform/windows/WinStickReader.h"

#include "engine/v9module.h"

#include <cstdint>
#include <utility>

namespace trelvane {

WinStickReader::WinStickReader() : m_joyGetPos(&joyGetPos) {}

WinStickReader::WinStickReader(JoyGetPos joyGetPos) : m_joyGetPos(std::move(joyGetPos)) {}

bool WinStickReader::isAvailable() const {
    return joyGetNumDevs() > 0;
}

bool WinStickReader::read(std::int16_t deviceId, StickSample& sample) {
    JOYINFO info{};
    // The device id is widened with its sign: -1 asks for joystick 0xFFFFFFFF, which the
    // system refuses.
    const auto joystickId = static_cast<UINT>(static_cast<std::int32_t>(deviceId));
    if (m_joyGetPos(joystickId, &info) != JOYERR_NOERROR) {
        return false;
    }
    sample.X = info.wXpos;
    sample.Y = info.wYpos;
    sample.Z = info.wZpos;
    sample.Buttons = info.wButtons;
    return true;
}

} // namespace trelvane
