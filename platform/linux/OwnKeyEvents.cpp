/*
 * Counts, for each X key code, the changes sent while a window had the focus, and uses the count
 * up as events come back, so that isOwn() can judge an event of unknown source. emitted() adds to
 * the count, isOwn() takes from it, and forget() starts again from the keys still held. The
 * verdict on a press is kept for the repeats and releases that follow it.
 */
#include "platform/linux/OwnKeyEvents.h"

#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/KeyCodes.h"

namespace trelvane {

void OwnKeyEvents::emitted(std::uint16_t linuxKey, bool, std::uint64_t now) {
    m_lastChange = now;
    const std::uint32_t keycode = xKeycodeOf(linuxKey);
    // Key codes of 256 and above have no counter, and a full counter stays at 65535 instead of
    // wrapping to 0.
    if (m_focused && keycode < m_echoes.size() && m_echoes[keycode] < UINT16_MAX) {
        ++m_echoes[keycode];
    }
}

void OwnKeyEvents::setWindowFocused(bool focused) {
    if (focused != m_focused) {
        m_focused = focused;
        forget();
    }
}

void OwnKeyEvents::modalChanged() {
    forget();
}

bool OwnKeyEvents::isOwn(const Event& event, std::uint64_t now) {
    const std::uint32_t keycode = event.xKeycode;
    if (!m_keysComeBack || keycode >= m_echoes.size()) {
        return false;
    }
    // With the last change at tick 1000 and no key held, an event at 1499 keeps the counts and one
    // at 1500 clears them.
    if (!m_output.anyKeyHeld() && now - m_lastChange >= kIdleTicks) {
        forget();
    }
    if (event.repeat) {
        return m_pressOwn.test(keycode);
    }
    bool own = false;
    switch (event.source) {
    case Source::Own:
        own = true;
        break;
    case Source::Other:
        own = false;
        break;
    case Source::Unknown:
        own = m_echoes[keycode] > 0 || (event.press ? isHeld(keycode) : m_pressOwn.test(keycode));
        break;
    }
    // An event already known as own uses up its echo too; a leftover count would claim a key the
    // user types later.
    if (own && m_echoes[keycode] > 0) {
        --m_echoes[keycode];
    }
    // A release leaves the press as it was: the server may report it in the same millisecond
    // as repeats made before it, and a repeat's release be taken for it.
    if (event.press) {
        m_pressOwn.set(keycode, own);
    }
    return own;
}

bool OwnKeyEvents::isHeld(std::uint32_t xKeycode) const {
    bool held = false;
    m_output.forEachHeldKey([&](const KeyboardInput& up) {
        held = held || xKeycodeOf(EvdevKeyInjector::keyOf(up)) == xKeycode;
    });
    return held;
}

void OwnKeyEvents::forget() {
    m_echoes.fill(0);
    m_pressOwn.reset();
    m_output.forEachHeldKey([&](const KeyboardInput& up) {
        const std::uint32_t keycode = xKeycodeOf(EvdevKeyInjector::keyOf(up));
        if (keycode < m_pressOwn.size()) {
            m_pressOwn.set(keycode);
        }
    });
}

} // namespace trelvane
