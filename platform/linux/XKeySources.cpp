#include "platform/linux/XKeySources.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace trelvane {

namespace {

// The changes kept for the windows to ask about: the toolkit asks about a window's events soon
// after they come, and not always in their order, while the server reports the keys of every
// window.
constexpr std::size_t kKeptChanges = 256;
constexpr std::size_t kKeptFakes = 256;

} // namespace

XKeySources::XKeySources(const std::string& displayName, std::string ownDevice)
    : m_ownsDisplay(true), m_byDevice(true), m_ownDevice(std::move(ownDevice)) {
    m_display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    start();
}

XKeySources::XKeySources(_XDisplay* display) : m_display(display) {
    start();
}

XKeySources::~XKeySources() {
    // Xlib would end the program on a connection that the server closed.
    if (m_display == nullptr || m_closed) {
        return;
    }
    if (isAvailable() && !m_ownsDisplay) {
        // The connection goes on sending keys: the server stops reporting them here.
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof none, none};
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        XFlush(m_display);
    }
    if (m_ownsDisplay) {
        XCloseDisplay(m_display);
    }
}

void XKeySources::start() {
    if (m_display == nullptr) {
        return;
    }
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error)) {
        return;
    }
    int major = 2;
    int minor = 2;
    // 2.1 and later report raw events while another client grabs the keyboard, and name
    // their source; 2.2 is older than any server in use.
    if (XIQueryVersion(m_display, &major, &minor) != Success || major * 100 + minor < 202) {
        return;
    }
    unsigned char keys[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(keys, XI_RawKeyPress);
    XISetMask(keys, XI_RawKeyRelease);
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof keys, keys},
                            {XIAllDevices, sizeof hierarchy, hierarchy}};
    XISelectEvents(m_display, DefaultRootWindow(m_display), masks, m_byDevice ? 2 : 1);
    XSync(m_display, False);
    m_opcode = opcode;
}

int XKeySources::fd() const {
    return m_display != nullptr ? ConnectionNumber(m_display) : -1;
}

void XKeySources::sentFake(unsigned long serial, std::uint32_t xKeycode, bool press) {
    if (!isAvailable() || m_byDevice) {
        return;
    }
    m_fakes.push_back({serial, xKeycode, press});
    if (m_fakes.size() > kKeptFakes) {
        m_fakes.pop_front();
    }
}

bool XKeySources::closed() const {
    pollfd p{ConnectionNumber(m_display), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        return false;
    }
    char byte = 0;
    const ssize_t n = ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

bool XKeySources::readPending() {
    if (!isAvailable()) {
        return false;
    }
    for (;;) {
        if (XEventsQueued(m_display, QueuedAlready) == 0) {
            if (closed()) {
                m_closed = true;
                return false;
            }
            if (XEventsQueued(m_display, QueuedAfterReading) == 0) {
                return true;
            }
        }
        XEvent e;
        XNextEvent(m_display, &e);
        XGenericEventCookie& cookie = e.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != m_opcode ||
            !XGetEventData(m_display, &cookie)) {
            continue;
        }
        if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            take({static_cast<std::uint32_t>(raw->detail), cookie.evtype == XI_RawKeyPress,
                  static_cast<std::uint32_t>(raw->time), raw->sourceid, false},
                 raw->serial);
        } else if (cookie.evtype == XI_HierarchyChanged) {
            m_devices.clear();
        }
        XFreeEventData(m_display, &cookie);
    }
}

void XKeySources::take(Change change, unsigned long serial) {
    if (!m_byDevice) {
        // A fake request's change is reported while the server carries the request out,
        // numbered as it is and before any other change that the number may carry. A fake
        // that made no change (its key was already in that state) is passed.
        while (!m_fakes.empty() && m_fakes.front().serial < serial) {
            m_fakes.pop_front();
        }
        if (!m_fakes.empty() && m_fakes.front().serial == serial &&
            m_fakes.front().keycode == change.keycode && m_fakes.front().press == change.press) {
            change.faked = true;
            m_fakes.pop_front();
        }
    }
    m_changes.push_back(change);
    if (m_changes.size() > kKeptChanges) {
        m_changes.pop_front();
    }
}

XKeySources::Origin XKeySources::originOf(std::uint32_t xKeycode, bool press, std::uint32_t time) {
    if (!isAvailable()) {
        return {};
    }
    const auto find = [&] {
        return std::find_if(m_changes.begin(), m_changes.end(), [&](const Change& c) {
            return c.keycode == xKeycode && c.press == press && c.time == time;
        });
    };
    if (!readPending()) {
        return {};
    }
    auto found = find();
    if (found == m_changes.end()) {
        // The server reported the change here before it gave the window the event: whatever
        // it reported before answering this has come.
        XSync(m_display, False);
        if (!readPending()) {
            return {};
        }
        found = find();
    }
    if (found == m_changes.end()) {
        return {true, OwnKeyEvents::Source::Unknown};
    }
    const Change change = *found;
    m_changes.erase(found);
    if (!m_byDevice) {
        return {false, change.faked ? OwnKeyEvents::Source::Own : OwnKeyEvents::Source::Other};
    }
    // A server that names no source cannot tell.
    if (change.device == 0) {
        return {};
    }
    if (isOwnDevice(change.device)) {
        return {false, OwnKeyEvents::Source::Own};
    }
    return {false, m_ownDeviceListed ? OwnKeyEvents::Source::Other : OwnKeyEvents::Source::Unknown};
}

bool XKeySources::isOwnDevice(int device) {
    if (m_devices.find(device) == m_devices.end()) {
        m_devices.clear();
        m_ownDeviceListed = false;
        int count = 0;
        XIDeviceInfo* info = XIQueryDevice(m_display, XIAllDevices, &count);
        for (int i = 0; i < count; ++i) {
            const bool own = info[i].use != XIMasterKeyboard && info[i].use != XIMasterPointer &&
                             m_ownDevice == info[i].name;
            m_devices[info[i].deviceid] = own;
            m_ownDeviceListed = m_ownDeviceListed || own;
        }
        XIFreeDeviceInfo(info);
    }
    const auto found = m_devices.find(device);
    return found != m_devices.end() && found->second;
}

} // namespace trelvane
