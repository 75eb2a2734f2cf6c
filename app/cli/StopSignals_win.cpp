#include "app/cli/StopSignals.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace trelvane {

namespace {

std::atomic<int> g_request{0};
HANDLE g_wake = nullptr; // manual-reset: stays set
// The thread that took the first Ctrl+C or Ctrl+Break, so that the program ends after it.
std::atomic<HANDLE> g_handlerThread{nullptr};

// Runs on a thread the system starts for each console event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    int none = 0;
    if (g_request.compare_exchange_strong(none, static_cast<int>(event) + 1) &&
        (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) {
        HANDLE self = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                            SYNCHRONIZE, FALSE, 0)) {
            g_handlerThread.store(self);
        }
    }
    SetEvent(g_wake);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // The system ends the process as soon as this returns: the program's thread closes
        // the window and exits meanwhile, which ends this thread too.
        Sleep(10000);
    }
    return TRUE;
}

} // namespace

bool installStopSignals(std::string& error) {
    g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_wake == nullptr || !SetConsoleCtrlHandler(&onConsoleEvent, TRUE)) {
        error = errorText(GetLastError());
        return false;
    }
    return true;
}

int stopSignal() {
    return g_request.load();
}

NativeHandle stopWake() {
    return g_wake == nullptr ? kNoHandle : reinterpret_cast<NativeHandle>(g_wake);
}

void endByStopSignal() {
    std::fflush(nullptr);
    // Ending while the system's thread for the event is still on its way out can make wine
    // kill the whole process instead of letting it end with the Ctrl+C status.
    if (HANDLE handler = g_handlerThread.load()) {
        WaitForSingleObject(handler, 1000);
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace trelvane
