#pragma once

#include <string>

namespace trelvane {

// A process of its own that releases the keys the program pressed through XTest when the
// program ends without releasing them, however it ends (SIGKILL too): the X server keeps
// such a key down after its client is gone. The program tells it each change of a key over
// a socket; when the socket closes, the watchdog releases on its own X connection every key
// that is still down, and ends. Key codes are X key codes.
//
// Its process name and command line are kProcessName alone, so that a kill by the program's
// name (pkill trelvane, pkill -f trelvane, killall trelvane) leaves it to do its work.
class XTestWatchdog {
public:
    static constexpr const char* kProcessName = "tlv-keyguard";

    // Forks the watchdog, which connects to the named X server ($DISPLAY when the name is
    // empty), and returns once it goes by its own name. Call it before the program starts a
    // thread: the watchdog goes on in a copy of the program as it stands. Not running when
    // the fork failed.
    explicit XTestWatchdog(const std::string& displayName);
    // Closes the socket: the watchdog releases what is still down and ends.
    ~XTestWatchdog();
    XTestWatchdog(const XTestWatchdog&) = delete;
    XTestWatchdog& operator=(const XTestWatchdog&) = delete;

    bool isRunning() const { return m_fd >= 0; }
    int pid() const { return m_pid; }
    // Becomes readable when the watchdog has ended on its own (it writes nothing after its
    // start); -1 when it is not running.
    int endFd() const { return m_fd; }
    // Whether the watchdog has ended on its own: killed, or its X server gone.
    bool hasEnded() const;

    // Each is one send() on the socket: async-signal-safe.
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
