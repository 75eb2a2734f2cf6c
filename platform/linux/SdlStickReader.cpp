#include "platform/linux/SdlStickReader.h"

#include "engine/v9module.h"

#include <SDL.h>

#include <algorithm>

namespace trelvane {

SdlStickReader::SdlStickReader() {
    // SDL's own SIGINT and SIGTERM handlers would turn the signals into SDL_QUIT events
    // that nobody reads; the program handles them itself.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
    // The game has the focus while the shifter is used.
    SDL_SetHintWithPriority(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        m_failure = SDL_GetError();
        return;
    }
    // Nothing reads SDL's event queue: the state is read straight after each update.
    SDL_JoystickEventState(SDL_IGNORE);
    m_started = true;
}

SdlStickReader::~SdlStickReader() {
    if (m_started) {
        closeJoystick();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

void SdlStickReader::closeJoystick() {
    if (m_joystick != nullptr) {
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        m_instance = -1;
    }
}

bool SdlStickReader::openAt(int index, std::int32_t instance) {
    closeJoystick();
    if (instance == m_refusedInstance) {
        return false;
    }
    m_joystick = SDL_JoystickOpen(index);
    if (m_joystick == nullptr) {
        m_refusedInstance = instance;
        return false;
    }
    m_instance = instance;
    m_axes = SDL_JoystickNumAxes(m_joystick);
    m_buttons = SDL_JoystickNumButtons(m_joystick);
    return true;
}

void SdlStickReader::noteDeviceList() {
    // SDL's list is its own memory: comparing it costs no system call and allocates nothing.
    const int count = SDL_NumJoysticks();
    bool changed = count != m_listedCount;
    m_listedCount = count;
    for (int i = 0; i < count && i < static_cast<int>(m_listed.size()); ++i) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        auto& seen = m_listed[static_cast<std::size_t>(i)];
        changed = changed || instance != seen;
        seen = instance;
    }
    if (changed) {
        ++m_deviceChanges;
    }
}

std::vector<StickInfo> SdlStickReader::connectedSticks() {
    std::vector<StickInfo> sticks;
    if (!m_started) {
        return sticks;
    }
    const int count = std::min(SDL_NumJoysticks(), static_cast<int>(INT16_MAX) + 1);
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_JoystickNameForIndex(i);
        sticks.push_back({static_cast<std::int16_t>(i), name != nullptr ? name : ""});
    }
    return sticks;
}

const char* SdlStickReader::nodePath(std::int16_t deviceId) {
    if (!m_started || deviceId < 0 || deviceId >= SDL_NumJoysticks()) {
        return nullptr;
    }
    return SDL_JoystickPathForIndex(deviceId);
}

bool SdlStickReader::read(std::int16_t deviceId, StickSample& sample) {
    if (!m_started || deviceId < 0) {
        return false;
    }
    SDL_JoystickUpdate();
    noteDeviceList();
    if (m_joystick != nullptr && !SDL_JoystickGetAttached(m_joystick)) {
        closeJoystick();
    }
    // The list is SDL's memory: asking it costs no system call. A joystick is opened
    // only when another one than the open one stands at the place asked for.
    if (deviceId >= SDL_NumJoysticks()) {
        return false;
    }
    const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(deviceId);
    if (instance < 0) {
        return false;
    }
    if (m_joystick == nullptr || instance != m_instance) {
        if (!openAt(deviceId, instance)) {
            return false;
        }
    }
    auto axis = [this](int i, std::uint32_t absent) {
        return i < m_axes ? axisToRaw(SDL_JoystickGetAxis(m_joystick, i)) : absent;
    };
    auto button = [this](int i, std::uint32_t bit) {
        return i < m_buttons && SDL_JoystickGetButton(m_joystick, i) != 0 ? bit : 0u;
    };
    // A stick without a second axis stands in the middle of it; without a third, Z is 0
    // as the Windows record gives it.
    sample.X = axis(0, axisToRaw(0));
    sample.Y = axis(1, axisToRaw(0));
    sample.Z = axis(2, 0);
    sample.Buttons = button(0, kButton1) | button(1, kButton2);
    return true;
}

} // namespace trelvane
