// Whether the program in front runs with higher rights than Trelvane, so that Windows drops
// the keys sent to it: the decision on stand-in answers about the processes' tokens, and the
// system's own answers under wine.
#include "platform/windows/WinForegroundRights.h"
#include "tests/windows/WinTestSupport.h"

#include <map>

namespace trelvane {
namespace {

constexpr DWORD kLow = SECURITY_MANDATORY_LOW_RID;
constexpr DWORD kMedium = SECURITY_MANDATORY_MEDIUM_RID;
constexpr DWORD kHigh = SECURITY_MANDATORY_HIGH_RID;
constexpr DWORD kGame = 4242;

RightsAnswer known(std::optional<DWORD> integrity, bool elevated) {
    return {RightsAnswer::Kind::Known, {integrity, elevated}};
}

TEST(ForegroundRights, TheGameInFrontOutranksUsOnlyWithHigherRights) {
    struct Case {
        const char* name;
        DWORD front; // the process in front; kGame or ours
        RightsAnswer ours;
        RightsAnswer game;
        bool outranksUs;
    };
    const DWORD us = GetCurrentProcessId();
    const RightsAnswer user = known(kMedium, false);
    const RightsAnswer administrator = known(kHigh, true);
    const RightsAnswer denied{RightsAnswer::Kind::Denied, {}};
    const RightsAnswer gone{RightsAnswer::Kind::Gone, {}};
    const Case cases[] = {
        {"no window in front", 0, user, administrator, false},
        {"our own window in front", us, user, administrator, false},
        {"a game of the same rights", kGame, user, user, false},
        {"a game run as administrator", kGame, user, administrator, true},
        {"a game of higher integrity without elevation", kGame, user, known(kHigh, false), true},
        {"a sandboxed program of low integrity", kGame, user, known(kLow, false), false},
        {"both run as administrator", kGame, administrator, administrator, false},
        {"only we run as administrator", kGame, administrator, user, false},
        {"a game that may not even be queried", kGame, user, denied, true},
        {"a game that has just ended", kGame, user, gone, false},
        {"integrity untold: an elevated game", kGame, known(std::nullopt, false),
         known(std::nullopt, true), true},
        {"integrity untold: neither elevated", kGame, known(std::nullopt, false),
         known(std::nullopt, false), false},
        {"our own rights unknown", kGame, denied, administrator, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<DWORD, int> asked;
        ForegroundRights rights(ForegroundRights::SystemCalls{[&] { return c.front; },
                                                              [&](DWORD process) {
                                                                  ++asked[process];
                                                                  return process == us      ? c.ours
                                                                         : process == kGame ? c.game
                                                                                            : gone;
                                                              }});
        EXPECT_EQ(rights.foregroundOutranksUs(), c.outranksUs);
        EXPECT_EQ(rights.foregroundOutranksUs(), c.outranksUs);
        // Our own rights are asked once, when the check is made.
        EXPECT_EQ(asked[us], 1);
    }
}

// The system's answers: this process and a program it starts have the same known rights,
// neither outranks the other, and a process that is not there is gone.
TEST(ForegroundRights, TheSystemTellsTheRightsOfProcessesOfTheUser) {
    const RightsAnswer ours = processRights(GetCurrentProcessId());
    ASSERT_EQ(ours.kind, RightsAnswer::Kind::Known);
    EXPECT_TRUE(ours.rights.integrity.has_value());

    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE,
                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &child))
        << errorText(GetLastError());
    const RightsAnswer theirs = processRights(child.dwProcessId);
    TerminateProcess(child.hProcess, 0);
    WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_EQ(theirs.kind, RightsAnswer::Kind::Known);
    EXPECT_EQ(theirs.rights.integrity, ours.rights.integrity);
    EXPECT_EQ(theirs.rights.elevated, ours.rights.elevated);
    EXPECT_FALSE(outranks(theirs, ours.rights));

    // Process ids are multiples of four: this one is never given.
    EXPECT_EQ(processRights(4242 * 4 + 1).kind, RightsAnswer::Kind::Gone);
}

} // namespace
} // namespace trelvane
