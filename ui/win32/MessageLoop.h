// MessageLoop: the window's message loop with Timer1 on a waitable timer.
#pragma once

#include "ui/ShellCore.h"
#include "ui/win32/ModalTickNudge.h"
#include "ui/win32/TickTimer.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace trelvane::win32 {

// Whether a key event that came with `extraInfo` (GetMessageExtraInfo) is one of the
// program's own output; the program that injects the keys knows its mark.
using OwnKeyTest = std::function<bool(std::uintptr_t extraInfo)>;

// The window's thread waits here for Timer1 and the window's messages at once: an expiry runs
// ShellCore::tick(), a due frame ShellCore::frame(). Inside the loops the system runs for the
// window instead (menus, moves, boxes), ModalTickNudge's message runs onNudge(). Key events
// of the program's own output reach no control, in this loop or the system's: the gear key
// would type into the focused field. They still go out to the system.
class MessageLoop {
public:
    // The message of the nudges, which the window hands to onNudge().
    static constexpr UINT kNudgeMessage = WM_APP + 1;

    MessageLoop(ShellCore& core, OwnKeyTest isOwnKey);
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;
    ~MessageLoop();

    // The window whose dialog keys the loop handles and that the nudges go to; null once it
    // is gone.
    void setWindow(HWND window) { m_window = window; }
    // Runs until the window's thread is told to quit, or for `limit` at most; the exit code
    // that ended it (0 at the limit). Timer1 starts on the first run.
    int run(std::optional<std::chrono::milliseconds> limit);
    bool isRunning() const { return m_running; }
    // Timer1 and the nudges stop for good.
    void stop();
    // A nudge while a loop of the system's may run: Timer1's tick if it is due, and a frame.
    void onNudge();
    bool highResolutionTimer() const { return m_timer.highResolution(); }

private:
    static LRESULT CALLBACK messageFilter(int code, WPARAM wParam, LPARAM lParam);
    bool isOwnKey(const MSG& msg) const;
    bool timerSignalled() const;
    void syncIfFrameDue();

    ShellCore& m_core;
    OwnKeyTest m_isOwnKey;
    HWND m_window = nullptr;
    TickTimer m_timer;
    ModalTickNudge m_nudge;
    HHOOK m_filter = nullptr;
    const MessageLoop* m_outerLoop = nullptr; // the thread's loop before this one
    bool m_running = false;
};

} // namespace trelvane::win32
