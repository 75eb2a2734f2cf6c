#include "ui/qt/WindowGone.h"

#include <algorithm>
#include <vector>

namespace trelvane::qt {

namespace {

// The watches alive, on the one thread that runs the windows.
std::vector<WindowGone*>& watches() {
    static std::vector<WindowGone*> all;
    return all;
}

} // namespace

WindowGone::WindowGone(const QWidget& window, std::function<void()> onGone)
    : m_window(window), m_onGone(std::move(onGone)) {
    watches().push_back(this);
}

WindowGone::~WindowGone() {
    std::erase(watches(), this);
}

void WindowGone::report(WId id) {
    if (id == 0) {
        return;
    }
    // A watcher may end watches, its own among them, while it hears.
    const std::vector<WindowGone*> now = watches();
    for (WindowGone* watch : now) {
        const bool alive = std::find(watches().begin(), watches().end(), watch) != watches().end();
        if (alive && watch->m_window.internalWinId() == id) {
            watch->m_onGone();
        }
    }
}

} // namespace trelvane::qt
