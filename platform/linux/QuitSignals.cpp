#include "platform/linux/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace trelvane {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int g_write = -1;
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void onSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_write, &byte, 1);
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    m_read = fds[0];
    g_write = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: should the loop not answer, the next signal ends the program.
    action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

QuitSignals::~QuitSignals() {
    if (m_read < 0) {
        return;
    }
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    ::close(g_write);
    ::close(m_read);
    g_write = -1;
}

int QuitSignals::take() {
    int last = 0;
    char byte = 0;
    while (::read(m_read, &byte, 1) == 1) {
        last = static_cast<unsigned char>(byte);
    }
    return last;
}

} // namespace trelvane
