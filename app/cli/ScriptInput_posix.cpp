/*
 * Supplies the POSIX fill() for ScriptInput: it polls the script and the wake descriptor together
 * without a time limit, then does one read.
 */
#include "app/cli/ScriptInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace trelvane {

namespace {

std::string sentence(int err) {
    return std::error_code(err, std::generic_category()).message() + ".";
}

} // namespace

// Waits for the script or the wake descriptor, then reads what there is. False when woken
// or on a read error.
bool ScriptInput::fill() {
    const int fd = static_cast<int>(m_file);
    const int wakeFd = static_cast<int>(m_wake);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // Without a wake descriptor only the first entry is polled.
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_failure = sentence(errno);
            return false;
        }
        // Checked before the script, so a stop wins even when input is waiting. Any event counts,
        // a hang-up or error included.
        if (count == 2 && fds[1].revents != 0) {
            m_woken = true;
            return false;
        }
        if (fds[0].revents == 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // Nothing was read, but nothing is wrong either: a signal came, or a non-blocking
            // descriptor had no data after all. Poll again.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            m_failure = sentence(errno);
            return false;
        }
        // Zero bytes mean the end of the script; next() then hands out what is left in m_buffer.
        if (n == 0) {
            m_end = true;
        } else {
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }
}

} // namespace trelvane
