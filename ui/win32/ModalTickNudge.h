#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>

namespace trelvane::win32 {

// Keeps Timer1 going while the system runs a loop of its own for the window instead of the
// window's loop: a menu, a move, a box, or a caption button held down, whose loop takes
// nothing but mouse messages (no WM_TIMER) and announces itself with no message at all.
// While the window's thread is inside a message, a timer of the system's thread pool sends
// the window `message` once a period; every loop delivers a sent message, whatever it takes
// from the queue, and the window ticks there if Timer1 is due. The window's own loop never
// needs it.
class ModalTickNudge {
public:
    ModalTickNudge() = default;
    ModalTickNudge(const ModalTickNudge&) = delete;
    ModalTickNudge& operator=(const ModalTickNudge&) = delete;
    ~ModalTickNudge() { stop(); }

    // Starts nudging; false when the system gave no timer.
    bool start(HWND window, UINT message, std::chrono::milliseconds period);
    // Stops, and waits for a nudge being sent.
    void stop();
    // The window's thread hands a message on (true) or is back in the window's loop (false).
    void setInsideMessage(bool inside) { m_inside.store(inside, std::memory_order_relaxed); }
    // A nudge has arrived: the next may be sent.
    void arrived() { m_pending.store(false, std::memory_order_relaxed); }

private:
    static void CALLBACK fire(void* self, BOOLEAN);

    HANDLE m_timer = nullptr;
    HWND m_window = nullptr;
    UINT m_message = 0;
    std::atomic<bool> m_inside = false;
    // One nudge at a time: a thread busy for long does not find a heap of them.
    std::atomic<bool> m_pending = false;
};

} // namespace trelvane::win32
