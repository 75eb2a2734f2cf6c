#pragma once

#include <gtest/gtest.h>

#include <poll.h>

// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <ostream>
#include <vector>

namespace trelvane {

struct XKey {
    bool press;
    unsigned keycode;
    friend bool operator==(const XKey&, const XKey&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const XKey& k) {
    return os << (k.press ? "press " : "release ") << k.keycode;
}

// A window of the test that has the keyboard focus (no window manager gives it) and
// collects the key events that reach it. The server's auto-repeat of a key held down comes
// as further presses only.
class FocusedWindow {
public:
    FocusedWindow() {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) {
            return;
        }
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 200, 100, 0,
                                       0, WhitePixel(m_display, screen));
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XkbSetDetectableAutoRepeat(m_display, True, nullptr);
        XMapWindow(m_display, m_window);
        XEvent e;
        do {
            XNextEvent(m_display, &e);
        } while (e.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~FocusedWindow() {
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    bool ok() const { return m_display != nullptr; }

    // The key events that arrive until `count` have, or until the time is up.
    std::vector<XKey> keys(std::size_t count, int milliseconds = 3000) {
        std::vector<XKey> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (out.size() < count) {
            while (XPending(m_display) > 0 && out.size() < count) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == KeyPress || e.type == KeyRelease) {
                    EXPECT_EQ(e.xkey.window, m_window);
                    out.push_back({e.type == KeyPress, e.xkey.keycode});
                    times.push_back(e.xkey.time);
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (out.size() >= count || left.count() <= 0) {
                break;
            }
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
        return out;
    }

    // The next release of the key, skipping the server's repeats of its press; false when
    // none comes in time.
    bool releaseOf(unsigned keycode, int milliseconds = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            for (const XKey& k : keys(1, static_cast<int>(left.count()))) {
                if (!k.press && k.keycode == keycode) {
                    return true;
                }
            }
        }
        return false;
    }

    // The server times (ms) of the key events returned so far.
    std::vector<unsigned long> times;

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace trelvane
