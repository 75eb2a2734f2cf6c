#pragma once

#include <QWidget>

#include <functional>

namespace trelvane::qt {

// Another client may destroy one of the program's windows (xdotool windowclose does), and no
// toolkit event says so: the program's filter of the window system's own events reports it
// here, and whoever watches that window hears of it. While it lives, an object of this class
// watches one window.
class WindowGone {
public:
    // `onGone` runs when another client destroys the native window of `window`.
    WindowGone(const QWidget& window, std::function<void()> onGone);
    WindowGone(const WindowGone&) = delete;
    WindowGone& operator=(const WindowGone&) = delete;
    ~WindowGone();

    // Another client destroyed the native window `id`: whoever watches it hears so.
    static void report(WId id);

private:
    const QWidget& m_window;
    std::function<void()> m_onGone;
};

} // namespace trelvane::qt
