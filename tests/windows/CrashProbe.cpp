// For the tests only: the window program's crash guard with the real Win32 window, its
// message loop and SendInput. A scripted stick shifts into gear 3; once the key is down the
// program ends abnormally in the way asked for.
//   crash_probe.exe fault|exception|terminate|abort [--unguarded|--on-another-thread]
// Prints, unbuffered, "down XXXX" and "up XXXX" for every key event that goes out (scan code
// or virtual key in hex) and "crash" just before it fails. --unguarded leaves the guard out.
// --on-another-thread fails on a thread of its own while the stick goes on shifting in and
// out of gear 3: the window's thread waits for the release ("released"), then ticks on; the
// failure ends the program once it has ticked 50 times more ("ticked on").
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "platform/windows/WinCrashGuard.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinProcess.h"
#include "ui/Form2.h"
#include "ui/win32/MainWindow.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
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

// The window model's release, on the failing thread, holding that thread until the window's
// thread has ticked on after it.
class ReleaseThenTicks {
public:
    ReleaseThenTicks(Form2& form, const std::atomic<std::uint64_t>& ticks, HANDLE released)
        : m_form(form), m_ticks(ticks), m_released(released) {}
    void releaseHeldKeys() {
        m_form.releaseHeldKeys();
        say("released");
        const std::uint64_t from = m_ticks.load();
        SetEvent(m_released);
        for (int i = 0; i < 2000 && m_ticks.load() < from + 50; ++i) {
            Sleep(5);
        }
        if (m_ticks.load() >= from + 50) {
            say("ticked on");
        }
    }

private:
    Form2& m_form;
    const std::atomic<std::uint64_t>& m_ticks;
    HANDLE m_released;
};

} // namespace

int main() {
    const std::vector<std::string> args = commandLineArguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: crash_probe fault|exception|terminate|abort "
                             "[--unguarded|--on-another-thread]\n");
        return 2;
    }
    const std::string kind = args[1];
    const std::string option = args.size() > 2 ? args[2] : "";
    const bool elsewhere = option == "--on-another-thread";
    if (option != "--unguarded") {
        WinCrashGuard::install();
    }
    ScriptedStickReader stick;
    stick.push(32767, 32767);
    stick.push(32767, 20000);
    for (int i = 0; i < 100000; ++i) {
        if (elsewhere && i % 4 == 2) {
            // Out to neutral and back in through the gap: gear 3's key goes down again.
            stick.push(32767, 32767);
            stick.push(32767, 20000);
        }
        stick.push(30000, 2000);
    }
    SayingInjector keys;
    RecordingKeyInjector waiter;
    ScriptedDialogs dialogs; // every box takes its default button
    MemoryFileAccess files;
    NullDesktop desktop;
    Form2 form(Form2Services{stick, keys, waiter, dialogs, files, desktop, "C:\\Trelvane"});
    std::atomic<std::uint64_t> ticks = 0;
    HANDLE released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ReleaseThenTicks releaseThenTicks(form, ticks, released);
    std::optional<ReleaseOnCrash<Form2>> releaseOnCrash;
    std::optional<ReleaseOnCrash<ReleaseThenTicks>> releaseThenTicksOnCrash;
    if (elsewhere) {
        releaseThenTicksOnCrash.emplace(releaseThenTicks);
    } else {
        releaseOnCrash.emplace(form);
    }
    win32::MainWindow window(form, &WinKeyInjector::isOwnKey);
    form.load();
    window.syncView();
    window.show(SW_SHOWNOACTIVATE);
    bool failing = false;
    window.setAfterTick([&] {
        ++ticks;
        if (!form.keyOutput().anyKeyHeld() || failing) {
            return;
        }
        if (!elsewhere) {
            crash(kind);
        }
        failing = true;
        std::thread([&] { crash(kind); }).detach();
        WaitForSingleObject(released, 20000);
    });
    window.run(std::chrono::seconds(20));
    say("no crash");
    return 0;
}
