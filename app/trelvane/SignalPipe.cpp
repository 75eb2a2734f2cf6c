/*
 * Carries signals out of handler context through a process-wide pipe, global because a plain
 * signal handler gets no object pointer. The constructor builds the reading side before it
 * installs handlers, and the destructor undoes this in reverse.
 */
#include "app/trelvane/SignalPipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace trelvane {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // The pipe is non-blocking: when it is full the byte is dropped instead of hanging the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signalNumbers, std::function<void(int)> handler)
    : m_onSignal(std::move(handler)) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { drain(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : signalNumbers) {
        if (m_count < static_cast<int>(std::size(m_signals)) &&
            ::sigaction(s, &action, nullptr) == 0) {
            m_signals[m_count++] = s;
        }
    }
}

SignalPipe::~SignalPipe() {
    // Handlers go first, so none writes to a closed or reused descriptor.
    for (int i = 0; i < m_count; ++i) {
        ::signal(m_signals[i], SIG_DFL);
    }
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void SignalPipe::drain() {
    unsigned char byte = 0;
    // One wake-up may cover several signals; the loop ends when the empty pipe makes read() return
    // -1.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        m_onSignal(byte);
    }
}

} // namespace trelvane
