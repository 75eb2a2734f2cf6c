#include "platform/linux/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace trelvane {

namespace {

constexpr int kSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

int g_write = -1;
bool g_installed[std::size(kSignals)] = {};
struct sigaction g_previous[std::size(kSignals)];

void onSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_write, &byte, 1);
    errno = savedErrno;
}

void install(std::size_t i) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: should the loop not answer (a write to the terminal from the background
    // raises SIGTTOU again each time it is restarted), the next stop signal stops the
    // program at once instead of coming back for ever.
    action.sa_flags = static_cast<int>(SA_RESTART | (kSignals[i] == SIGCONT ? 0 : SA_RESETHAND));
    g_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
}

} // namespace

StopSignals::StopSignals() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        return;
    }
    m_read = fds[0];
    g_write = fds[1];
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        g_installed[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0 ||
            g_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        install(i);
    }
}

StopSignals::~StopSignals() {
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

int StopSignals::take() {
    int last = 0;
    char byte = 0;
    while (::read(m_read, &byte, 1) == 1) {
        last = static_cast<unsigned char>(byte);
    }
    // A signal that stopped the program by its default action has been answered already.
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (g_installed[i]) {
            install(i);
        }
    }
    return last == SIGCONT ? 0 : last;
}

void StopSignals::stop(int signal) {
    std::size_t i = 0;
    while (i < std::size(kSignals) && kSignals[i] != signal) {
        ++i;
    }
    if (i == std::size(kSignals) || kSignals[i] == SIGCONT || !g_installed[i]) {
        return;
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Gone on: SIGCONT's handler has noted it, and is answered by the next take().
    install(i);
}

} // namespace trelvane
