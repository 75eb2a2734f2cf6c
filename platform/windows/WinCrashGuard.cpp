#include "platform/windows/WinCrashGuard.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace trelvane {

namespace {

std::atomic<const WinCrashGuard::Releaser*> s_releaser{nullptr};
// The thread that began the release; 0 before.
std::atomic<DWORD> s_releasingThread{0};
std::atomic<bool> s_released{false};

LPTOP_LEVEL_EXCEPTION_FILTER s_previousFilter = nullptr;
std::terminate_handler s_previousTerminate = nullptr;
void (*s_previousAbort)(int) = SIG_DFL;

void releaseOnce() {
    // A second failure on the way out (inside the release itself, or on another thread)
    // releases nothing more.
    DWORD none = 0;
    if (!s_releasingThread.compare_exchange_strong(none, GetCurrentThreadId())) {
        return;
    }
    if (const WinCrashGuard::Releaser* releaser = s_releaser.load(); releaser != nullptr) {
        releaser->release(releaser->context);
    }
    s_released.store(true);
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

void WinCrashGuard::setReleaser(const Releaser* releaser) {
    s_releaser.store(releaser);
    // A release that took the one replaced may still be using it and its holder.
    const DWORD releasing = s_releasingThread.load();
    if (releasing != 0 && releasing != GetCurrentThreadId()) {
        while (!s_released.load()) {
            Sleep(1);
        }
    }
}

bool WinCrashGuard::releasing() {
    return s_releasingThread.load() != 0;
}

} // namespace trelvane
