// PipeWake: a pipe that stands in for the stick's evdev node in the benchmarks.
#pragma once

#include "ui/WakeSource.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace trelvane {

// The window watches its read end; report() makes it readable, as a stick's report makes
// the node readable. report() is a plain write, safe in a forked child.
class PipeWake final : public WakeSource {
public:
    PipeWake() { m_ok = ::pipe2(m_fds, O_NONBLOCK | O_CLOEXEC) == 0; }
    ~PipeWake() override {
        if (m_ok) {
            ::close(m_fds[0]);
            ::close(m_fds[1]);
        }
    }
    PipeWake(const PipeWake&) = delete;
    PipeWake& operator=(const PipeWake&) = delete;

    bool ok() const { return m_ok; }
    // False when the pipe is gone; a full pipe still wakes the window.
    bool report() {
        const char byte = 1;
        return ::write(m_fds[1], &byte, 1) == 1 || errno == EAGAIN;
    }
    int follow(std::int16_t) override { return m_ok ? m_fds[0] : -1; }
    bool drain() override {
        char buf[64];
        while (::read(m_fds[0], buf, sizeof buf) > 0) {
        }
        return true;
    }
    bool reportWaiting() override {
        pollfd end{m_fds[0], POLLIN, 0};
        return m_ok && ::poll(&end, 1, 0) == 1;
    }

private:
    int m_fds[2] = {-1, -1};
    bool m_ok = false;
};

} // namespace trelvane
