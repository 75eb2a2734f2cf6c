#include "platform/linux/SdlStickReader.h"

#include "engine/v9module.h"
#include "platform/linux/UinputShifterDevice.h"

#include <SDL.h>

#include <algorithm>

namespace trelvane {

SdlStickReader::SdlStickReader() {
    m_places.fill(-1);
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

int SdlStickReader::indexOf(std::int32_t instance) {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
            return i;
        }
    }
    return -1;
}

bool SdlStickReader::isShifterDevice(int index) {
    const char* name = SDL_JoystickNameForIndex(index);
    return name != nullptr &&
           UinputShifterDevice::isShifter(name, SDL_JoystickGetDeviceVendor(index),
                                          SDL_JoystickGetDeviceProduct(index));
}

int SdlStickReader::indexAt(std::size_t place) const {
    return m_places[place] >= 0 ? indexOf(m_places[place]) : -1;
}

void SdlStickReader::updatePlaces() {
    // One pass over SDL's list, its own memory (a handful of joysticks at most, no system call
    // or allocation): which places' joysticks are still there, and which joysticks have none.
    std::array<bool, kPlaces> listed{};
    std::array<std::int32_t, kPlaces> unplaced{};
    std::size_t unplacedCount = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance < 0) {
            continue;
        }
        const auto at = std::find(m_places.begin(), m_places.end(), instance);
        if (at != m_places.end()) {
            listed[static_cast<std::size_t>(at - m_places.begin())] = true;
        } else if (isShifterDevice(i)) {
            continue;
        } else if (unplacedCount < unplaced.size()) {
            unplaced[unplacedCount++] = instance;
        }
    }
    bool changed = false;
    for (std::size_t place = 0; place < m_places.size(); ++place) {
        if (m_places[place] >= 0 && !listed[place]) {
            m_places[place] = -1;
            changed = true;
        }
    }
    // The joysticks without a place take the lowest free places, in SDL's order.
    std::size_t next = 0;
    for (std::size_t k = 0; k < unplacedCount; ++k) {
        while (next < m_places.size() && m_places[next] >= 0) {
            ++next;
        }
        if (next == m_places.size()) {
            break;
        }
        m_places[next] = unplaced[k];
        changed = true;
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
    updatePlaces();
    for (std::size_t place = 0; place < m_places.size(); ++place) {
        const int index = indexAt(place);
        if (index >= 0) {
            const char* name = SDL_JoystickNameForIndex(index);
            sticks.push_back({static_cast<std::int16_t>(place), name != nullptr ? name : ""});
        }
    }
    return sticks;
}

const char* SdlStickReader::nodePath(std::int16_t deviceId) {
    if (!m_started || deviceId < 0 || deviceId >= kPlaces) {
        return nullptr;
    }
    const int index = indexAt(static_cast<std::size_t>(deviceId));
    return index >= 0 ? SDL_JoystickPathForIndex(index) : nullptr;
}

bool SdlStickReader::read(std::int16_t deviceId, StickSample& sample) {
    if (!m_started || deviceId < 0 || deviceId >= kPlaces) {
        return false;
    }
    SDL_JoystickUpdate();
    if (m_joystick != nullptr && !SDL_JoystickGetAttached(m_joystick)) {
        closeJoystick();
    }
    updatePlaces();
    const std::int32_t instance = m_places[static_cast<std::size_t>(deviceId)];
    if (instance < 0) {
        return false;
    }
    // A joystick is opened only when another one than the open one is at the place asked for.
    if (m_joystick == nullptr || instance != m_instance) {
        if (!openAt(indexOf(instance), instance)) {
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
