/*
 * Runs a release callback once when a fatal signal or exit() ends the process while an
 * AbnormalEndRelease exists. The constructor stores the callback in globals, because signal and
 * exit handlers take no context, and then installs the handlers. Both paths meet in releaseOnce,
 * and the destructor puts the earlier signal actions back.
 */
#include "platform/linux/AbnormalEnd.h"

#include <csignal>
#include <cstdlib>
#include <iterator>

namespace trelvane {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

AbnormalEndRelease::Release g_release = nullptr;
void* g_context = nullptr;
volatile std::sig_atomic_t g_ending = 0;
bool g_exitHandlerRegistered = false;
bool g_installed[std::size(kFatalSignals)] = {};
struct sigaction g_previous[std::size(kFatalSignals)];

// A stack overflow leaves no room for the handler on the stack itself.
alignas(16) char g_alternateStack[1 << 16];

void releaseOnce() {
    if (g_ending != 0 || g_release == nullptr) {
        return;
    }
    // Set before the call: the callback already sees endingAbnormally() as true, and a second
    // fatal signal raised inside it does not start it again.
    g_ending = 1;
    g_release(g_context);
}

extern "C" void onFatalSignal(int signal) {
    releaseOnce();
    // The default action, once the handler returns: the signal is blocked until then, and a
    // fault comes back when the instruction runs again.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

extern "C" void onExit() {
    releaseOnce();
}

} // namespace

AbnormalEndRelease::AbnormalEndRelease(Release release, void* context) {
    g_release = release;
    g_context = context;
    g_ending = 0;
    // An atexit handler cannot be removed, so it is registered once per process; with g_release
    // null it does nothing.
    if (!g_exitHandlerRegistered) {
        g_exitHandlerRegistered = std::atexit(onExit) == 0;
    }
    stack_t current{};
    // An alternate stack the thread already has is kept.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = g_alternateStack;
        ours.ss_size = sizeof g_alternateStack;
        sigaltstack(&ours, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        g_installed[i] = false;
        // The first call only reads the current action; a skipped signal keeps g_installed false,
        // so the destructor leaves it alone.
        if (sigaction(kFatalSignals[i], nullptr, &g_previous[i]) == 0 &&
            g_previous[i].sa_handler != SIG_IGN) {
            g_installed[i] = sigaction(kFatalSignals[i], &action, nullptr) == 0;
        }
    }
}

AbnormalEndRelease::~AbnormalEndRelease() {
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (g_installed[i]) {
            sigaction(kFatalSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    }
    g_release = nullptr;
    g_context = nullptr;
}

bool endingAbnormally() {
    return g_ending != 0;
}

} // namespace trelvane
