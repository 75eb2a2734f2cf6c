/*
 * While the window's thread is inside a message, a thread-pool timer posts it one nudge per
 * period, holding back until arrived() clears the last.
 */
#include "ui/win32/ModalTickNudge.h"

namespace trelvane::win32 {

bool ModalTickNudge::start(HWND window, UINT message, std::chrono::milliseconds period) {
    stop();
    m_window = window;
    m_message = message;
    // A nudge sent before a stop may never have arrived, and its flag would block every later one.
    m_pending.store(false);
    const auto ms = static_cast<DWORD>(period.count() > 0 ? period.count() : 1);
    return CreateTimerQueueTimer(&m_timer, nullptr, &fire, this, ms, ms, WT_EXECUTEINTIMERTHREAD) !=
           0;
}

void ModalTickNudge::stop() {
    if (m_timer != nullptr) {
        // INVALID_HANDLE_VALUE waits for a running callback, which still uses this object; calling
        // stop() from fire() would deadlock.
        DeleteTimerQueueTimer(nullptr, m_timer, INVALID_HANDLE_VALUE);
        m_timer = nullptr;
    }
}

void CALLBACK ModalTickNudge::fire(void* self, BOOLEAN) {
    auto* nudge = static_cast<ModalTickNudge*>(self);
    if (!nudge->m_inside.load(std::memory_order_relaxed) ||
        nudge->m_pending.exchange(true, std::memory_order_relaxed)) {
        return;
    }
    // Queued for the window's thread without waiting for it.
    if (!SendNotifyMessageW(nudge->m_window, nudge->m_message, 0, 0)) {
        nudge->m_pending.store(false, std::memory_order_relaxed);
    }
}

} // namespace trelvane::win32
