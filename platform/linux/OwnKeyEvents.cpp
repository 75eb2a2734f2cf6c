#include "platform/linux/OwnKeyEvents.h"

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxKeyInjector.h"

namespace trelvane {

void OwnKeyEvents::emitted(std::uint16_t linuxKey, bool) {
    const std::uint32_t keycode = xKeycodeOf(linuxKey);
    if (m_focused && keycode < m_echoes.size() && m_echoes[keycode] < UINT16_MAX) {
        ++m_echoes[keycode];
    }
}

void OwnKeyEvents::setWindowFocused(bool focused) {
    if (focused != m_focused) {
        m_focused = focused;
        m_echoes.fill(0);
    }
}

bool OwnKeyEvents::isOwn(std::uint32_t xKeycode, bool press) {
    if (xKeycode >= m_echoes.size()) {
        return false;
    }
    if (m_echoes[xKeycode] > 0) {
        --m_echoes[xKeycode];
        m_taken.set(xKeycode, press);
        return true;
    }
    if (press && (m_taken.test(xKeycode) || isHeld(xKeycode))) {
        m_taken.set(xKeycode);
        return true;
    }
    if (!press && m_taken.test(xKeycode)) {
        m_taken.reset(xKeycode);
        return true;
    }
    return false;
}

bool OwnKeyEvents::isHeld(std::uint32_t xKeycode) const {
    bool held = false;
    m_output.forEachHeldKey([&](const KeyboardInput& up) {
        held = held || xKeycodeOf(EvdevKeyInjector::keyOf(up)) == xKeycode;
    });
    return held;
}

} // namespace trelvane
