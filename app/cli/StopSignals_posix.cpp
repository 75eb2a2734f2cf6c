#include "app/cli/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

namespace trelvane {

namespace {

volatile std::sig_atomic_t g_signal = 0;
int g_wake[2] = {-1, -1};

extern "C" void onStopSignal(int signal) {
    const int savedErrno = errno;
    g_signal = signal;
    const char byte = 1;
    // A full pipe already wakes every wait; nothing more to do then.
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool installStopSignals(std::string& error) {
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::error_code(errno, std::generic_category()).message() + ".";
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that the signal interrupts carry on; the wait for script input wakes up by
    // the pipe instead.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start (a background job's SIGINT) stays ignored.
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        if (::sigaction(signal, &action, nullptr) != 0) {
            error = std::error_code(errno, std::generic_category()).message() + ".";
            return false;
        }
    }
    return true;
}

int stopSignal() {
    return g_signal;
}

NativeHandle stopWake() {
    return g_wake[0];
}

void endByStopSignal() {
    const int signal = g_signal;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace trelvane
