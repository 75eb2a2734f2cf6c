#pragma once

#include <windows.h>

#include <chrono>

namespace trelvane::win32 {

// Timer1 on Windows: a periodic waitable timer that the message loop waits on together with
// the window's messages. The system timer runs at 1 ms while it lives (timeBeginPeriod). The
// timer is a synchronisation timer: however many periods passed since the last wait, the
// next wait finds it signalled once, so a stall is followed by one tick, not a burst.
class TickTimer {
public:
    TickTimer();
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;
    ~TickTimer();

    // Starts or restarts; false when no timer could be made at all.
    bool start(std::chrono::milliseconds period);
    void stop();
    bool isActive() const { return m_active; }
    // Signalled at each period while active; null when there is no timer.
    HANDLE handle() const { return m_timer; }
    // A high-resolution timer, not the normal one it falls back to.
    bool highResolution() const { return m_highResolution; }

private:
    HANDLE m_timer = nullptr;
    bool m_highResolution = false;
    bool m_active = false;
    bool m_periodSet = false;
};

} // namespace trelvane::win32
