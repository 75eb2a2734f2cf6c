// The crash guard where it matters: a program with the real window in gear 3 that ends
// abnormally releases the gear key through SendInput first, then ends as it would have.
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinKeyInjector.h"
#include "platform/windows/WinText.h"
#include "tests/windows/WinTestSupport.h"
#include "text/WideText.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trelvane {
namespace {

using wintest::KeyboardHook;
using wintest::SeenKey;

// What the probe printed, and how it ended.
struct ProbeRun {
    std::vector<std::string> lines;
    DWORD status = 0;
    bool ended = false;
};

ProbeRun runProbe(const std::string& kind, const wchar_t* option = nullptr) {
    const std::wstring program = wintest::pathOf(TRELVANE_CRASH_PROBE).wstring();
    std::wstring commandLine = quoteArgument(program) + L" " + quoteArgument(toWideShown(kind));
    if (option != nullptr) {
        commandLine += L" " + std::wstring(option);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ProbeRun run;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << errorText(GetLastError());
        return run;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        ADD_FAILURE() << errorText(GetLastError());
        CloseHandle(readEnd);
        return run;
    }
    std::string output;
    std::thread reader([&] {
        char buffer[256];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            output.append(buffer, got);
        }
    });
    run.ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!run.ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    GetExitCodeProcess(process.hProcess, &run.status);
    reader.join();
    CloseHandle(readEnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        run.lines.push_back(line);
    }
    return run;
}

// Wine shows a crash dialog for a program that fails and waits for someone to close it;
// this run has no one to: wine's debugger only writes what it found.
void noCrashDialog() {
    const DWORD off = 0;
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\WineDbg", L"ShowCrashDialog", REG_DWORD,
                    &off, sizeof off);
}

TEST(WinCrashGuard, AnAbnormalEndInGearReleasesTheKeyThenEndsAsBefore) {
    noCrashDialog();
    const char* const kinds[] = {"fault", "exception", "terminate", "abort"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        KeyboardHook hook;
        ASSERT_TRUE(hook.installed());
        const ProbeRun guarded = runProbe(kind);
        ASSERT_TRUE(guarded.ended);
        // The gear key went down, the program failed, and the key came up after that.
        ASSERT_EQ(guarded.lines.size(), 3u) << ::testing::PrintToString(guarded.lines);
        const std::string down = guarded.lines[0];
        ASSERT_EQ(down.rfind("down ", 0), 0u);
        EXPECT_EQ(guarded.lines[1], "crash");
        EXPECT_EQ(guarded.lines[2], "up " + down.substr(5));
        const std::vector<SeenKey> seen = hook.waitFor(2);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].message, static_cast<WPARAM>(WM_KEYUP));
        EXPECT_EQ(seen[1].scanCode, seen[0].scanCode);
        EXPECT_EQ(seen[1].extraInfo, WinKeyInjector::kInjectedTag);

        // Without the guard the key stays down, and the program ends the same way.
        const ProbeRun unguarded = runProbe(kind, L"--unguarded");
        ASSERT_TRUE(unguarded.ended);
        // An exception thrown while the tick runs inside a window procedure (a nudge through a
        // loop of the system's) may be swallowed where the system calls the procedure; the
        // next tick then throws again. The key stays down all the same: no "up" follows.
        std::vector<std::string> lines = unguarded.lines;
        lines.erase(std::unique(lines.begin(), lines.end(),
                                [](const std::string& a, const std::string& b) {
                                    return a == "crash" && b == "crash";
                                }),
                    lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{down, "crash"}));
        EXPECT_EQ(unguarded.status, guarded.status);
        EXPECT_NE(guarded.status, 0u);
        // That key is let up here, so that the desktop has no key left down.
        KeyboardInput up;
        up.wScan = static_cast<std::uint16_t>(std::stoul(down.substr(5), nullptr, 16));
        up.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
        WinKeyInjector().sendInput(up);
        hook.waitFor(4);
    }
}

// The failure comes on another thread while the window's thread goes on ticking and the stick
// goes on shifting into gear 3: once the release has begun, no key goes down any more, and
// the program ends with no key left down.
TEST(WinCrashGuard, AfterTheReleaseOnAnotherThreadNoKeyGoesDown) {
    noCrashDialog();
    for (const char* kind : {"fault", "terminate", "abort"}) {
        SCOPED_TRACE(kind);
        KeyboardHook hook;
        ASSERT_TRUE(hook.installed());
        const ProbeRun run = runProbe(kind, L"--on-another-thread");
        ASSERT_TRUE(run.ended);
        EXPECT_NE(run.status, 0u);
        const auto at = [&](const std::string& line) {
            return std::find(run.lines.begin(), run.lines.end(), line) - run.lines.begin();
        };
        const auto released = at("released");
        ASSERT_LT(released, at("ticked on")) << ::testing::PrintToString(run.lines);
        ASSERT_EQ(run.lines.at(0).rfind("down ", 0), 0u);
        for (auto line = run.lines.begin() + released; line != run.lines.end(); ++line) {
            EXPECT_NE(line->rfind("down ", 0), 0u) << *line << " after the release";
        }
        // Every key that went down came up again: the last event of each is its key-up.
        const std::vector<SeenKey> seen = hook.waitFor(2);
        std::map<DWORD, WPARAM> last;
        for (const SeenKey& key : seen) {
            last[key.scanCode] = key.message;
        }
        for (const auto& [scan, message] : last) {
            EXPECT_EQ(message, static_cast<WPARAM>(WM_KEYUP)) << "scan code " << scan;
            if (message != WM_KEYUP) {
                KeyboardInput up;
                up.wScan = static_cast<std::uint16_t>(scan);
                up.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
                WinKeyInjector().sendInput(up);
            }
        }
    }
}

} // namespace
} // namespace trelvane
