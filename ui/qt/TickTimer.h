#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace trelvane::qt {

// A periodic timer on the Qt event loop that keeps its period: a monotonic timerfd with
// absolute deadlines, watched by a socket notifier. Each activation runs the callback once,
// however many periods passed since the last one. Falls back to a precise QTimer where no
// timerfd can be had.
class TickTimer {
public:
    explicit TickTimer(std::function<void()> onTick);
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
    void closeFd();

    std::function<void()> m_onTick;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_fallback;
    std::uint64_t m_activations = 0;
    std::uint64_t m_expirations = 0;
    int m_callbackDepth = 0;
};

} // namespace trelvane::qt
