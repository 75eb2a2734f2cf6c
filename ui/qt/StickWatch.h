#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace trelvane::qt {

// Watches the descriptor that stands for the stick (the one the shell core hands over) on
// the Qt event loop, and says when it is readable.
class StickWatch {
public:
    explicit StickWatch(std::function<void()> onReadable);
    StickWatch(const StickWatch&) = delete;
    StickWatch& operator=(const StickWatch&) = delete;
    ~StickWatch();

    // Watches `descriptor` from now on instead; -1: nothing.
    void watch(int descriptor);
    bool isWatching() const { return m_notifier != nullptr; }

private:
    std::function<void()> m_onReadable;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_callbackDepth = 0;
};

} // namespace trelvane::qt
