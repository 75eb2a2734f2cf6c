/*
 * Holds one descriptor on a joystick's evdev node as a wake-up source; drain() discards what the
 * reports say. follow() returns the descriptor it has, even -1, until the id or the change count
 * differs or drain() has set m_gone after a failed read.
 */
#include "platform/linux/StickWakeUp.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace trelvane {

StickWakeUp::~StickWakeUp() {
    closeNode();
}

void StickWakeUp::closeNode() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int StickWakeUp::follow(std::int16_t deviceId) {
    const std::uint64_t changes = m_nodes.deviceChanges();
    if (m_followed && deviceId == m_deviceId && changes == m_changes && !m_gone) {
        return m_fd;
    }
    m_followed = true;
    m_deviceId = deviceId;
    m_changes = changes;
    m_gone = false;
    // Closing first leaves m_fd at -1 when the id has no node.
    closeNode();
    if (const char* path = m_nodes.nodePath(deviceId)) {
        m_fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    return m_fd;
}

bool StickWakeUp::drain() {
    if (m_fd < 0) {
        return false;
    }
    input_event events[64];
    for (;;) {
        const ssize_t n = ::read(m_fd, events, sizeof events);
        if (n > 0) {
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return true;
        }
        // ENODEV: the stick was unplugged; the node is left for the next follow() to close.
        m_gone = true;
        return false;
    }
}

bool StickWakeUp::reportWaiting() {
    if (m_fd < 0) {
        return false;
    }
    // The timeout of 0 keeps this from waiting. An unplugged node counts as well, since poll()
    // reports errors and hang-ups unasked.
    pollfd node{m_fd, POLLIN, 0};
    return ::poll(&node, 1, 0) == 1;
}

} // namespace trelvane
