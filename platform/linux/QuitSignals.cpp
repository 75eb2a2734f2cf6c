/*
 * Carries signals out of the handler through a non-blocking pipe: onSignal() writes the signal
 * number as one byte, and take() reads until the pipe is empty. The pipe must exist before the
 * handlers are installed and outlive them, so the destructor restores the old handlers before it
 * closes the descriptors. The write end is global because a handler is given no object.
 */
#include "platform/linux/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace trelvane {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

int g_write = -1;
bool g_installed[std::size(kSignals)] = {};
struct sigaction g_previous[std::size(kSignals)];

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to read.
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
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        g_installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0 ||
            g_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        g_installed[i] =
            sigaction(kSignals[i], kSignals[i] == SIGPIPE ? &ignore : &action, nullptr) == 0;
    }
}

QuitSignals::~QuitSignals() {
    if (m_read < 0) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_installed[i]) {
            sigaction(kSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    ::close(g_write);
    ::close(m_read);
    g_write = -1;
}

int QuitSignals::take() {
    int last = 0;
    char byte = 0;
    // The empty pipe fails the read and ends the loop. Bytes 2 and 15 waiting give 15; without a
    // pipe the first read fails and the result is 0.
    while (::read(m_read, &byte, 1) == 1) {
        last = static_cast<unsigned char>(byte);
    }
    return last;
}

} // namespace trelvane
