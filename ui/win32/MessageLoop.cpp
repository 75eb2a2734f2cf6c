#include "ui/win32/MessageLoop.h"

#include <algorithm>
#include <utility>

namespace trelvane::win32 {

namespace {

using Clock = ShellCore::Clock;

// The loop of this thread whose test the message filter asks (a hook procedure has no data).
thread_local const MessageLoop* t_loop = nullptr;

} // namespace

MessageLoop::MessageLoop(ShellCore& core, OwnKeyTest isOwnKey)
    : m_core(core), m_isOwnKey(std::move(isOwnKey)), m_outerLoop(t_loop) {
    t_loop = this;
    m_filter = SetWindowsHookExW(WH_MSGFILTER, &messageFilter, nullptr, GetCurrentThreadId());
}

MessageLoop::~MessageLoop() {
    if (m_filter != nullptr) {
        UnhookWindowsHookEx(m_filter);
    }
    if (t_loop == this) {
        t_loop = m_outerLoop;
    }
}

// The loops that the system runs for the window (message boxes, file dialogs, menus, moving)
// pass each message through the thread's message filter first: our own keys end there.
LRESULT CALLBACK MessageLoop::messageFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && t_loop != nullptr && t_loop->isOwnKey(*reinterpret_cast<const MSG*>(lParam))) {
        return TRUE;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool MessageLoop::isOwnKey(const MSG& msg) const {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return m_isOwnKey && m_isOwnKey(static_cast<std::uintptr_t>(GetMessageExtraInfo()));
    default:
        return false;
    }
}

bool MessageLoop::timerSignalled() const {
    return m_timer.isActive() && WaitForSingleObject(m_timer.handle(), 0) == WAIT_OBJECT_0;
}

void MessageLoop::syncIfFrameDue() {
    if (const auto due = m_core.frameDue(); due && Clock::now() >= *due) {
        m_core.syncView();
    }
}

int MessageLoop::run(std::optional<std::chrono::milliseconds> limit) {
    if (!m_timer.isActive() && !m_core.isClosed()) {
        const std::chrono::milliseconds period(Form2::kTimerIntervalMs);
        m_timer.start(period);
        m_nudge.start(m_window, kNudgeMessage, period);
        m_core.startTicking();
    }
    m_running = true;
    const std::optional<Clock::time_point> deadline =
        limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    int exitCode = 0;
    HANDLE timer = m_timer.handle();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            break;
        }
        syncIfFrameDue();
        std::optional<Clock::time_point> wake = m_core.frameDue();
        if (deadline && (!wake || *deadline < *wake)) {
            wake = deadline;
        }
        DWORD timeout = INFINITE;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            timeout = static_cast<DWORD>(std::max<long long>(0, left));
        }
        const DWORD count = m_timer.isActive() ? 1 : 0;
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(count, &timer, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count == 1 && woken == WAIT_OBJECT_0) {
            m_core.tick();
        }
        MSG msg;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
            // A key of our own output is dropped before TranslateMessage: no character either.
            if (!isOwnKey(msg)) {
                // The message may run a loop of the system's (a menu, a move, a box).
                m_nudge.setInsideMessage(true);
                if (m_window == nullptr || !IsDialogMessageW(m_window, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                m_nudge.setInsideMessage(false);
            }
            // A stream of messages does not hold the ticks back.
            if (timerSignalled()) {
                m_core.tick();
            }
        }
        if (quit) {
            break;
        }
    }
    m_running = false;
    return exitCode;
}

void MessageLoop::stop() {
    m_timer.stop();
    m_nudge.stop();
}

void MessageLoop::onNudge() {
    m_nudge.arrived();
    if (m_core.insideModelCall()) {
        return;
    }
    if (timerSignalled()) {
        m_core.tick();
    }
    syncIfFrameDue();
}

} // namespace trelvane::win32
