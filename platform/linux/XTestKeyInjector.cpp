/*
 * Turns key changes into XTEST requests on one X connection, while two optional helpers follow
 * along. The watchdog is told of presses and releases so that it can release what is left down,
 * and the key sources get each request's serial so that they can recognise its event. Once the
 * program is ending abnormally, only the watchdog is used.
 */
#include "platform/linux/XTestKeyInjector.h"

#include "platform/linux/AbnormalEnd.h"
#include "platform/linux/KeyCodes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <utility>

namespace trelvane {

XTestKeyInjector::XTestKeyInjector(const std::string& displayName, KeyOutputTroubleSink troubles,
                                   Watchdog watchdog)
    : EvdevKeyInjector(std::move(troubles)) {
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        m_failure = "no X server";
        return;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        m_failure = "the X server has no XTEST extension";
        XCloseDisplay(display);
        return;
    }
    XDisplayKeycodes(display, &m_minKeycode, &m_maxKeycode);
    // Go on sending while another client grabs the server.
    XTestGrabControl(display, True);
    // Set only after the checks, so a failed constructor leaves it null and isAvailable() false.
    m_display = display;
    if (watchdog == Watchdog::Fork) {
        m_watchdog = std::make_unique<XTestWatchdog>(displayName);
        // A watchdog that did not start is dropped, and keys are sent without one.
        if (!m_watchdog->isRunning()) {
            m_watchdog.reset();
        }
    }
}

XTestKeyInjector::~XTestKeyInjector() {
    // The key sources use this connection in their destructor, so they must go before it closes.
    m_sources.reset();
    if (m_display != nullptr) {
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
}

XKeySources* XTestKeyInjector::startKeySources() {
    if (m_display != nullptr && !m_sources) {
        m_sources = std::make_unique<XKeySources>(m_display);
        if (!m_sources->isAvailable()) {
            m_sources.reset();
        }
    }
    return m_sources.get();
}

bool XTestKeyInjector::checkWatchdog() {
    if (!m_watchdog || !m_watchdog->hasEnded()) {
        return false;
    }
    // Dropped before the report, so the sink already sees no watchdog and the next call returns
    // false: the end is reported once.
    m_watchdog.reset();
    KeyOutputTrouble trouble;
    trouble.kind = KeyOutputTrouble::Kind::GuardEnded;
    trouble.detail = XTestWatchdog::kProcessName;
    report(trouble);
    return true;
}

bool XTestKeyInjector::canSend(std::uint16_t key) const {
    if (m_display == nullptr) {
        return true; // nothing goes out anyway; no code is to blame
    }
    // For example, Linux code 30 becomes X key code 38, which must lie in the server's range.
    const auto keycode = static_cast<int>(xKeycodeOf(key));
    return keycode >= m_minKeycode && keycode <= m_maxKeycode && !isLinuxSystemKey(key);
}

bool XTestKeyInjector::emitKey(std::uint16_t key, bool down) {
    if (m_display == nullptr) {
        return false;
    }
    const unsigned keycode = xKeycodeOf(key);
    if (endingAbnormally()) {
        if (down || !m_watchdog) {
            return false;
        }
        m_watchdog->releaseNow(keycode);
        return true;
    }
    if (down) {
        // The watchdog learns of the key before the server can have it.
        if (m_watchdog) {
            // A kill between the two steps then costs at most a needless release, not a stuck key.
            m_watchdog->pressing(keycode);
        }
        XTestFakeKeyEvent(m_display, keycode, True, CurrentTime);
        notedFake(keycode, true);
        m_pending = true;
        return true;
    }
    // ...and that it is up only once the server has the key-up.
    XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
    notedFake(keycode, false);
    // This also sends the key-downs queued before it, in order, so nothing is left for flush().
    XFlush(m_display);
    m_pending = false;
    if (m_watchdog) {
        m_watchdog->released(keycode);
    }
    return true;
}

void XTestKeyInjector::notedFake(unsigned keycode, bool down) {
    if (m_sources) {
        // The serial just used is one below the next, so no other Xlib request may come between
        // the fake event and this call.
        m_sources->sentFake(XNextRequest(m_display) - 1, keycode, down);
    }
}

void XTestKeyInjector::flush() {
    // A pending key-down implies an open display, so no null check is needed.
    if (m_pending && !endingAbnormally()) {
        XFlush(m_display);
        m_pending = false;
    }
}

} // namespace trelvane
