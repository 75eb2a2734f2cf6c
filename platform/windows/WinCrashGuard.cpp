#include "platform/windows/WinCrashGuard.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace trelvane {

namespace {

std::atomic<WinCrashGuard::Release> s_release{nullptr};
std::atomic<void*> s_context{nullptr};
std::atomic_flag s_released = ATOMIC_FLAG_INIT;

LPTOP_LEVEL_EXCEPTION_FILTER s_previousFilter = nullptr;
std::terminate_handler s_previousTerminate = nullptr;
void (*s_previousAbort)(int) = SIG_DFL;

void releaseOnce() {
    // A second failure on the way out (inside the release itself) releases nothing more.
    if (s_released.test_and_set()) {
        return;
    }
    if (const WinCrashGuard::Release release = s_release.load(); release != nullptr) {
        release(s_context.load());
    }
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* exception) {
    releaseOnce();
    // The C runtime's filter, which was there before, decides what happens next.
    return s_previousFilter != nullptr ? s_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void onTerminate() {
    releaseOnce();
    if (s_previousTerminate != nullptr) {
        s_previousTerminate();
    }
    std::abort();
}

void onAbort(int signal) {
    releaseOnce();
    // When the handler returns, abort ends the program with status 3, as without it.
    if (s_previousAbort != SIG_DFL && s_previousAbort != SIG_IGN && s_previousAbort != SIG_ERR) {
        s_previousAbort(signal);
    }
}

} // namespace

void WinCrashGuard::install() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    s_previousFilter = SetUnhandledExceptionFilter(&onUnhandledException);
    s_previousTerminate = std::set_terminate(&onTerminate);
    s_previousAbort = std::signal(SIGABRT, &onAbort);
}

void WinCrashGuard::setRelease(Release release, void* context) {
    s_context.store(context);
    s_release.store(release);
}

} // namespace trelvane
