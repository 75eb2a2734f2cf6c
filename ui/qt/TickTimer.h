#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace trelvane {
class TickSource;
}

namespace trelvane::qt {

// Timer1 on the Qt event loop: the descriptor of a clock that keeps its period, watched by a
// socket notifier; each activation runs the callback once, however many periods passed since
// the last one. Without a clock, or where it cannot run, a precise QTimer ticks instead.
class TickTimer {
public:
    // `source` may be null; it outlives the timer.
    explicit TickTimer(std::function<void()> onTick, TickSource* source = nullptr);
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;
    ~TickTimer();

    // Starts or restarts the timer; false when it fell back to a QTimer.
    bool start(std::chrono::microseconds period);
    void stop();
    bool isActive() const;
    // Callbacks run, and periods passed (more than the callbacks after a stall).
    std::uint64_t activations() const { return m_activations; }
    std::uint64_t expirations() const { return m_expirations; }

private:
    void onReadable();
    void runTick();

    std::function<void()> m_onTick;
    TickSource* m_source;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_fallback;
    std::uint64_t m_activations = 0;
    std::uint64_t m_expirations = 0;
    int m_callbackDepth = 0;
};

} // namespace trelvane::qt
