/*
 * Reads joystick positions and notices when the set of sticks changes, through four replaceable
 * calls. read() asks for one position and keeps nothing. connectedSticks() and deviceChanges()
 * both probe the slots with answeringIds() and share the remembered id mask and the time of the
 * last check, which deviceChanges() updates although it is const. A listing resets both, so a
 * change it already shows is not counted later.
 */
#include "platform/windows/WinStickReader.h"

#include "engine/v9module.h"
#include "text/WideText.h"

#include <algorithm>
#include <cwchar>
#include <string_view>
#include <utility>

namespace trelvane {

namespace {

// The slots an id mask can hold; the system has 16.
constexpr UINT kMaxSlots = 32;

WinStickReader::Joysticks systemJoysticks() {
    return {
        [] { return joyGetNumDevs(); },
        [](UINT id, JOYINFO* info) { return joyGetPos(id, info); },
        [](UINT id, JOYCAPSW* caps) { return joyGetDevCapsW(id, caps, sizeof *caps); },
        [] { return static_cast<std::uint64_t>(GetTickCount64()); },
    };
}

} // namespace

WinStickReader::WinStickReader() : m_joy(systemJoysticks()) {}

// Replaces the position call alone; the slot count, the names and the clock still come from the
// system.
WinStickReader::WinStickReader(JoyGetPos joyGetPos) : m_joy(systemJoysticks()) {
    m_joy.position = std::move(joyGetPos);
}

WinStickReader::WinStickReader(Joysticks joysticks) : m_joy(std::move(joysticks)) {}

bool WinStickReader::isAvailable() const {
    return m_joy.count() > 0;
}

bool WinStickReader::read(std::int16_t deviceId, StickSample& sample) {
    JOYINFO info{};
    // The device id is widened with its sign: -1 asks for joystick 0xFFFFFFFF, which the
    // system refuses.
    const auto joystickId = static_cast<UINT>(static_cast<std::int32_t>(deviceId));
    if (m_joy.position(joystickId, &info) != JOYERR_NOERROR) {
        return false;
    }
    sample.X = info.wXpos;
    sample.Y = info.wYpos;
    sample.Z = info.wZpos;
    sample.Buttons = info.wButtons;
    return true;
}

std::uint32_t WinStickReader::answeringIds() const {
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    const UINT slots = std::min(m_joy.count(), kMaxSlots);
    std::uint32_t ids = 0;
    for (UINT id = 0; id < slots; ++id) {
        JOYINFO info{};
        if (m_joy.position(id, &info) == JOYERR_NOERROR) {
            ids |= std::uint32_t{1} << id;
        }
    }
    return ids;
}

std::vector<StickInfo> WinStickReader::connectedSticks() {
    const std::uint32_t ids = answeringIds();
    // What the caller now knows is the new starting point for deviceChanges().
    m_answering = ids;
    m_baseline = true;
    m_lastCheck = m_joy.milliseconds();
    std::vector<StickInfo> sticks;
    for (UINT id = 0; id < kMaxSlots; ++id) {
        if ((ids & (std::uint32_t{1} << id)) == 0) {
            continue;
        }
        StickInfo stick;
        stick.deviceId = static_cast<std::int16_t>(id);
        JOYCAPSW caps{};
        // A stick that answers but does not give its capabilities is still listed, without a name
        // set here.
        if (m_joy.caps(id, &caps) == JOYERR_NOERROR) {
            // The name fills its field without a terminator when it is that long.
            const std::size_t length = wcsnlen(caps.szPname, std::size(caps.szPname));
            stick.name = toUtf8(std::wstring_view(caps.szPname, length));
        }
        sticks.push_back(std::move(stick));
    }
    return sticks;
}

std::uint64_t WinStickReader::deviceChanges() const {
    const std::uint64_t now = m_joy.milliseconds();
    // After a check at 5000 ms, a call at 5999 returns the old count and one at 6000 probes again.
    // Before the first check there is no interval to wait for.
    if (m_baseline && now - m_lastCheck < kPlugCheckIntervalMs) {
        return m_changes;
    }
    const std::uint32_t ids = answeringIds();
    // The first look only sets the starting point. Several sticks changed between two checks count
    // once, and one pulled out and put back between them does not count.
    if (m_baseline && ids != m_answering) {
        ++m_changes;
    }
    m_answering = ids;
    m_baseline = true;
    m_lastCheck = now;
    return m_changes;
}

} // namespace trelvane
