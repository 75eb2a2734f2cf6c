// For the tests only: the window program's crash guard with the real Win32 window, its
// message loop and SendInput. A scripted stick shifts into gear 3; once the key is down the
// program ends abnormally in the way asked for.
//   crash_probe.exe fault|exception|terminate|abort [--unguarded]
// Prints, unbuffered, "down XXXX" and "up XXXX" for every key event that goes out (scan code
// or virtual key in hex) and "crash" just before it fails. --unguarded leaves the guard out.
#include "platform/null/NullDesktop.h"
#include "platform/test/MemoryFileAccess.h"
#include "platform/test/RecordingBackends.h"
#include "platform/test/ScriptedDialogs.h"
#include "platform/windows/WinCrashGuard.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinProcess.h"
#include "ui/Form2.h"
#include "ui/win32/MainWindow.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace trelvane;

void say(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

// Says each event that went out through the real SendInput.
class SayingInjector final : public KeyInjector {
public:
    bool isAvailable() const override { return true; }
    bool sendInput(const KeyboardInput& input) override {
        const bool sent = m_keys.sendInput(input);
        if (sent) {
            char line[32];
            const bool byScanCode = (input.dwFlags & keyevent::ScanCode) != 0;
            std::snprintf(line, sizeof line, "%s %04X",
                          (input.dwFlags & keyevent::KeyUp) != 0 ? "up" : "down",
                          byScanCode ? input.wScan : input.wVk);
            say(line);
        }
        return sent;
    }

private:
    WinKeyInjector m_keys;
};

[[noreturn]] void crash(const std::string& kind) {
    say("crash");
    if (kind == "fault") {
        int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (kind == "exception") {
        throw std::runtime_error("an exception nobody catches");
    } else if (kind == "terminate") {
        std::terminate();
    }
    std::abort();
}

} // namespace

int main() {
    const std::vector<std::string> args = commandLineArguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: crash_probe fault|exception|terminate|abort [--unguarded]\n");
        return 2;
    }
    const std::string kind = args[1];
    if (args.size() < 3 || args[2] != "--unguarded") {
        WinCrashGuard::install();
    }
    ScriptedStickReader stick;
    stick.push(32767, 32767);
    stick.push(32767, 20000);
    for (int i = 0; i < 100000; ++i) {
        stick.push(30000, 2000);
    }
    SayingInjector keys;
    RecordingKeyInjector waiter;
    ScriptedDialogs dialogs; // every box takes its default button
    MemoryFileAccess files;
    NullDesktop desktop;
    Form2 form(Form2Services{stick, keys, waiter, dialogs, files, desktop, "C:\\Trelvane"});
    const ReleaseOnCrash releaseOnCrash(form);
    win32::MainWindow window(form);
    form.load();
    window.syncView();
    window.show(SW_SHOWNOACTIVATE);
    window.setAfterTick([&] {
        if (form.keyOutput().anyKeyHeld()) {
            crash(kind);
        }
    });
    window.run(std::chrono::seconds(20));
    say("no crash");
    return 0;
}
