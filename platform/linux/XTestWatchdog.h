#pragma once

#include <string>

namespace trelvane {

// A process of its own that releases the keys the program pressed through XTest when the
// program ends without releasing them, however it ends (SIGKILL too): the X server keeps
// such a key down after its client is gone. The program tells it each change of a key over
// a pipe; when the pipe closes, the watchdog releases on its own X connection every key
// that is still down, and ends. Key codes are X key codes.
class XTestWatchdog {
public:
    // Forks the watchdog, which connects to the named X server ($DISPLAY when the name is
    // empty). Call it before the program starts a thread: the watchdog goes on in a copy of
    // the program as it stands. Not running when the fork failed.
    explicit XTestWatchdog(const std::string& displayName);
    // Closes the pipe: the watchdog releases what is still down and ends.
    ~XTestWatchdog();
    XTestWatchdog(const XTestWatchdog&) = delete;
    XTestWatchdog& operator=(const XTestWatchdog&) = delete;

    bool isRunning() const { return m_fd >= 0; }
    int pid() const { return m_pid; }

    // Each is one write() into the pipe: async-signal-safe.
    // The key is about to go down.
    void pressing(unsigned keycode) const { tell('P', keycode); }
    // The key went up: the X server has the key-up.
    void released(unsigned keycode) const { tell('R', keycode); }
    // The watchdog is to release the key itself, now.
    void releaseNow(unsigned keycode) const { tell('U', keycode); }

private:
    void tell(char what, unsigned keycode) const;

    int m_fd = -1;
    int m_pid = -1;
};

} // namespace trelvane
