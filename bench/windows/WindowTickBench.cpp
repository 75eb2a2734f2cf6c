// The Win32 window with the Windows backends, its message loop and Timer1 running for a
// while: ticks and frames a second, and the gaps between ticks. Under wine the figures are
// indicative (wine asks again for a joystick every 2 s while none answers, which takes
// about 12 ms, and the first joyGetPos takes about 0.45 s).
//   window_tick_bench.exe --folder DIR [--seconds N]
// Prints a summary line last: "windows ticks_per_s=N ...".
#include "platform/null/NullDesktop.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "platform/windows/WinBackends.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinProcess.h"
#include "ui/Form2.h"
#include "ui/win32/MainWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main() {
    using namespace trelvane;
    using Clock = std::chrono::steady_clock;
    useBinaryStandardStreams();
    const std::vector<std::string> args = commandLineArguments();
    std::string folder = programFolder();
    int seconds = 10;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--folder") {
            folder = args[i + 1];
        } else if (args[i] == "--seconds") {
            seconds = std::max(1, std::stoi(args[i + 1]));
        }
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    ChosenBackends backends = chooseWindowsBackends();
    ScriptedDialogs dialogs; // every box takes its default button
    NullDesktop desktop;
    Form2 form(Form2Services{*backends.stick, *backends.keys, *backends.waiter, dialogs,
                             *backends.files, desktop, folder});
    win32::MainWindow window(form, &WinKeyInjector::isOwnKey);
    if (window.hwnd() == nullptr) {
        std::fprintf(stderr, "the window cannot be created\n");
        return 1;
    }
    form.load();
    window.syncView();
    window.show(SW_SHOWNORMAL);

    // The first ticks wait for the joystick driver to start: measure after them.
    window.run(std::chrono::milliseconds(1000));
    std::vector<double> gaps;
    gaps.reserve(static_cast<std::size_t>(seconds) * 1200);
    Clock::time_point last = Clock::now();
    window.setAfterTick([&] {
        const Clock::time_point now = Clock::now();
        gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });
    const std::uint64_t ticksBefore = window.tickCount();
    const std::uint64_t framesBefore = window.frameCount();
    const Clock::time_point start = Clock::now();
    last = start;
    window.run(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double ticks = static_cast<double>(window.tickCount() - ticksBefore);
    const double frames = static_cast<double>(window.frameCount() - framesBefore);
    const auto over = [&](double ms) {
        return std::count_if(gaps.begin(), gaps.end(), [ms](double g) { return g > ms; });
    };
    const double maxGap = gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf("ticks %.0f in %.2f s, frames %.0f, gaps over 2 ms %ld, over 10 ms %ld, "
                "longest %.1f ms, %s timer\n",
                ticks, elapsed, frames, static_cast<long>(over(2.0)), static_cast<long>(over(10.0)),
                maxGap, window.highResolutionTimer() ? "high-resolution" : "normal");
    std::printf("windows ticks_per_s=%.0f frames_per_s=%.1f gaps_over_2ms=%ld max_gap_ms=%.1f\n",
                ticks / elapsed, frames / elapsed, static_cast<long>(over(2.0)), maxGap);
    std::fflush(stdout);
    return 0;
}
