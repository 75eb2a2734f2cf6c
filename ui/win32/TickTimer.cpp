#include "ui/win32/TickTimer.h"

#include <mmsystem.h>

namespace trelvane::win32 {

namespace {

// Windows 10 1803 and later; older headers do not name it. Older systems refuse the flag, and
// the timer falls back to a normal one.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

} // namespace

TickTimer::TickTimer() {
    m_periodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
    m_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
    m_highResolution = m_timer != nullptr;
    if (m_timer == nullptr) {
        m_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
}

TickTimer::~TickTimer() {
    stop();
    if (m_timer != nullptr) {
        CloseHandle(m_timer);
    }
    if (m_periodSet) {
        timeEndPeriod(1);
    }
}

bool TickTimer::start(std::chrono::milliseconds period) {
    if (m_timer == nullptr) {
        return false;
    }
    const LONG ms = period.count() > 0 ? static_cast<LONG>(period.count()) : 1;
    // The first expiry one period from now (relative times are negative, in 100 ns).
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;
    m_active = SetWaitableTimer(m_timer, &due, ms, nullptr, nullptr, FALSE) != 0;
    return m_active;
}

void TickTimer::stop() {
    if (m_active) {
        CancelWaitableTimer(m_timer);
        m_active = false;
    }
}

} // namespace trelvane::win32
