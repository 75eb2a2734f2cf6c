#include "platform/linux/SdlStickReader.h"

#include "engine/v9module.h"

#include <SDL.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

namespace {

// When the joystick at this place of SDL's list was plugged in: the number of its kernel
// input device (inputN), which the kernel counts up for every device it adds. SDL lists the
// joysticks there at start-up in udev's order, by sysfs path as text (input10 before
// input9). Joysticks that are no evdev device (SDL's own virtual ones) come last, in
// SDL's order.
std::uint64_t plugOrder(int index) {
    constexpr std::uint64_t kUnknown = UINT64_MAX;
    const char* path = SDL_JoystickPathForIndex(index);
    constexpr char kPrefix[] = "/dev/input/";
    if (path == nullptr || std::strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) {
        return kUnknown;
    }
    char link[PATH_MAX];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/sys/class/input/%s/device", path + sizeof kPrefix - 1);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) {
        return kUnknown;
    }
    target[length] = '\0';
    const char* name = std::strrchr(target, '/');
    name = name != nullptr ? name + 1 : target;
    if (std::strncmp(name, "input", 5) != 0 || name[5] == '\0') {
        return kUnknown;
    }
    std::uint64_t number = 0;
    for (const char* c = name + 5; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return kUnknown;
        }
        number = number * 10 + static_cast<std::uint64_t>(*c - '0');
    }
    return number;
}

} // namespace

void SdlStickReader::updatePlaces() {
    // A handful of joysticks at most: the lists are searched through.
    const int count = SDL_NumJoysticks();
    auto listed = [count](std::int32_t instance) {
        for (int i = 0; i < count; ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) {
                return true;
            }
        }
        return false;
    };
    auto placed = [this](std::int32_t instance) {
        for (std::int32_t place : m_places) {
            if (place == instance) {
                return true;
            }
        }
        return false;
    };
    for (std::int32_t& place : m_places) {
        if (place >= 0 && !listed(place)) {
            place = -1;
        }
    }
    // The joysticks without a place, in the order they were plugged in; they take the
    // lowest free places in that order.
    struct Arrival {
        std::int32_t instance;
        std::uint64_t order;
    };
    std::array<Arrival, kPlaces> arrivals{};
    std::size_t arrived = 0;
    for (int i = 0; i < count && arrived < arrivals.size(); ++i) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance >= 0 && !placed(instance)) {
            Arrival a{instance, plugOrder(i)};
            std::size_t at = arrived++;
            for (; at > 0 && arrivals[at - 1].order > a.order; --at) {
                arrivals[at] = arrivals[at - 1];
            }
            arrivals[at] = a;
        }
    }
    std::size_t next = 0;
    for (std::int32_t& place : m_places) {
        if (next < arrived && place < 0) {
            place = arrivals[next++].instance;
        }
    }
}

bool SdlStickReader::read(std::int16_t deviceId, StickSample& sample) {
    if (!m_started || deviceId < 0 || deviceId >= kPlaces) {
        return false;
    }
    SDL_JoystickUpdate();
    if (m_joystick != nullptr && !SDL_JoystickGetAttached(m_joystick)) {
        closeJoystick();
    }
    // The list is SDL's memory: asking it costs no system call.
    updatePlaces();
    const std::int32_t instance = m_places[static_cast<std::size_t>(deviceId)];
    if (instance < 0) {
        return false;
    }
    // A joystick is opened only when another one than the open one is at the place asked for.
    if (m_joystick == nullptr || instance != m_instance) {
        int index = 0;
        while (index < SDL_NumJoysticks() && SDL_JoystickGetDeviceInstanceID(index) != instance) {
            ++index;
        }
        if (!openAt(index, instance)) {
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
