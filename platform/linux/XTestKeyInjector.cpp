#include "platform/linux/XTestKeyInjector.h"

#include "platform/linux/KeyCodes.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <utility>

namespace trelvane {

namespace {

// X key codes are the Linux input key codes moved up by 8.
constexpr int kXKeycodeOffset = 8;

} // namespace

XTestKeyInjector::XTestKeyInjector(const std::string& displayName, ReportSink report)
    : EvdevKeyInjector(std::move(report)) {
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
    m_display = display;
}

XTestKeyInjector::~XTestKeyInjector() {
    if (m_display != nullptr) {
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
}

bool XTestKeyInjector::canSend(std::uint16_t key) const {
    if (m_display == nullptr) {
        return true; // nothing goes out anyway; no code is to blame
    }
    const int keycode = key + kXKeycodeOffset;
    return keycode >= m_minKeycode && keycode <= m_maxKeycode && !isLinuxSystemKey(key);
}

bool XTestKeyInjector::emitKey(std::uint16_t key, bool down) {
    if (m_display == nullptr) {
        return false;
    }
    XTestFakeKeyEvent(m_display, key + kXKeycodeOffset, down ? True : False, CurrentTime);
    m_pending = true;
    return true;
}

void XTestKeyInjector::flush() {
    if (m_pending) {
        XFlush(m_display);
        m_pending = false;
    }
}

} // namespace trelvane
