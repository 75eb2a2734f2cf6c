#pragma once

#include "platform/linux/OwnKeyEvents.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

struct _XDisplay;

namespace trelvane {

// Where the key events that reach the program's windows on an X server came from, as the
// X Input extension (2.2) says it: the server reports every change of a key to a client that
// asks, as a raw event naming the input device it came from and with the server time that
// the windows get with the event too; the server's auto-repeat of a key held down makes no
// raw event. Whose a change is, is told one of two ways:
// - by device: the program's keys are those of its own input device, named by the program
//   (the uinput keyboard, once the server has taken it in; a server that lists no device of
//   that name, as Xvfb or Xwayland, cannot tell);
// - by request: the program's keys are those that the XTEST requests of this connection
//   make, whatever other clients fake through the same XTEST device.
// The raw events are asked for at once and for as long as it lives; take them in with
// readPending() whenever the connection's descriptor is readable.
class XKeySources {
public:
    struct Origin {
        // The server's auto-repeat of a key held down, not a change of the key.
        bool repeat = false;
        OwnKeyEvents::Source source = OwnKeyEvents::Source::Unknown;
    };

    // By device, on a connection of its own to the named X server ($DISPLAY when empty).
    XKeySources(const std::string& displayName, std::string ownDevice);
    // By request, on `display`, which it uses and does not close.
    explicit XKeySources(_XDisplay* display);
    ~XKeySources();
    XKeySources(const XKeySources&) = delete;
    XKeySources& operator=(const XKeySources&) = delete;

    // False when there is no X server or it has no X Input 2.2, or the server has gone:
    // nothing can be told.
    bool isAvailable() const { return m_opcode != 0 && !m_closed; }
    // The connection's descriptor, or -1.
    int fd() const;
    // By request: the XTEST request numbered `serial` on this connection faked a change of
    // the key.
    void sentFake(unsigned long serial, std::uint32_t xKeycode, bool press);
    // Takes in the raw events that have come; false once the server has closed the
    // connection (the toolkit's connection then finds it gone too, and ends the program):
    // from then on it tells nothing.
    bool readPending();
    // Where the key event of that key, kind and server time came from; asks the server for
    // the raw events still on their way. Each event is asked about once.
    Origin originOf(std::uint32_t xKeycode, bool press, std::uint32_t time);

private:
    struct Change {
        std::uint32_t keycode;
        bool press;
        std::uint32_t time;
        int device;
        bool faked; // by request: made by a request of this connection
    };
    struct Fake {
        unsigned long serial;
        std::uint32_t keycode;
        bool press;
    };

    void start();
    // Whether the server closed the connection: Xlib would end the program on finding it.
    bool closed() const;
    void take(Change change, unsigned long serial);
    bool isOwnDevice(int device);

    _XDisplay* m_display = nullptr;
    bool m_ownsDisplay = false;
    bool m_byDevice = false;
    std::string m_ownDevice;
    int m_opcode = 0;
    bool m_closed = false;
    std::deque<Change> m_changes;
    std::deque<Fake> m_fakes;
    // By device: each slave device known, and whether it is the program's; refreshed when
    // the server's list of devices changes.
    std::unordered_map<int, bool> m_devices;
    bool m_ownDeviceListed = false;
};

} // namespace trelvane
