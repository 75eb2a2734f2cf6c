#pragma once

#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/XKeySources.h"
#include "platform/linux/XTestWatchdog.h"

#include <memory>
#include <string>

struct _XDisplay;

namespace trelvane {

// Sends keys through the X server's XTEST extension, on a connection of its own, as X
// key codes (the Linux key code plus 8). Key-downs are queued and go out together at
// flush(), once per tick; a key-up goes out at once. Only X clients receive them.
//
// With a watchdog (XTestWatchdog), the keys it pressed are released even when the program
// is killed. While the program ends abnormally (endingAbnormally()) it calls no Xlib: a
// key-up is handed to the watchdog, and without one it does not go out.
class XTestKeyInjector final : public EvdevKeyInjector {
public:
    enum class Watchdog { None, Fork };

    // Connects to the named X server, or to $DISPLAY when the name is empty. Watchdog::Fork
    // forks the watchdog: only before the program starts a thread.
    explicit XTestKeyInjector(const std::string& displayName = {},
                              KeyOutputTroubleSink troubles = {},
                              Watchdog watchdog = Watchdog::None);
    ~XTestKeyInjector() override;

    // False when there is no X server or it lacks XTEST; failure() says which.
    bool isAvailable() const override { return m_display != nullptr; }
    void flush() override;

    const std::string& failure() const { return m_failure; }
    // Starts telling where the key events that reach windows on this X server came from, the
    // program's own being those this injector sends (XKeySources by request, on its
    // connection); null when the server cannot tell. Goes on until stopKeySources().
    XKeySources* startKeySources();
    void stopKeySources() { m_sources.reset(); }
    // The watchdog's process id, or -1 when there is none.
    int watchdogPid() const { return m_watchdog ? m_watchdog->pid() : -1; }
    // Readable once the watchdog has ended on its own; -1 when there is none.
    int watchdogEndFd() const { return m_watchdog ? m_watchdog->endFd() : -1; }
    // When the watchdog has ended on its own (killed, say): reports that a kill of the
    // program would now leave its keys down, and goes on without a watchdog. False while it
    // runs.
    bool checkWatchdog();

protected:
    bool emitKey(std::uint16_t key, bool down) override;
    bool canSend(std::uint16_t key) const override;

private:
    // Tells the key sources of the fake request just made.
    void notedFake(unsigned keycode, bool down);

    _XDisplay* m_display = nullptr;
    int m_minKeycode = 0;
    int m_maxKeycode = 0;
    bool m_pending = false;
    std::string m_failure;
    std::unique_ptr<XTestWatchdog> m_watchdog;
    std::unique_ptr<XKeySources> m_sources;
};

} // namespace trelvane
