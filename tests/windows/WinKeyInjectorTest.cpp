#include "platform/windows/WinKeyInjector.h"
#include "engine/Module_sendInput.h"
#include "engine/Tick.h"
#include "platform/scripted/RecordingBackends.h"
#include "tests/windows/WinTestSupport.h"

#include <vector>

namespace trelvane {
namespace {

using wintest::KeyboardHook;
using wintest::SeenKey;

constexpr DWORD kInjected = LLKHF_INJECTED;
constexpr DWORD kUp = LLKHF_UP;
constexpr DWORD kExtended = LLKHF_EXTENDED;

KeyboardInput record(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags,
                     std::uintptr_t extra = 0) {
    KeyboardInput input;
    input.wVk = vk;
    input.wScan = scan;
    input.dwFlags = flags;
    input.dwExtraInfo = extra;
    return input;
}

// A key sent by scan code names no virtual key; the system may fill in the one that the
// keyboard layout puts on that scan code.
bool virtualKeyOfScanCodeEvent(DWORD seenVk, DWORD scan) {
    return seenVk == 0 || seenVk == MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX);
}

// Every record reaches the hook as given, with the program's tag in place of whatever extra
// information the event carried.
TEST(WinKeyInjector, TheHookSeesEachRecordAsGivenAndTagged) {
    struct Case {
        const char* name;
        KeyboardInput input;
        WPARAM message;
        DWORD vk;
        DWORD scan;
        DWORD flags;
    };
    const Case cases[] = {
        {"gear key down by scan code (flags 8)", record(0, 0x2E, 8), WM_KEYDOWN, 0, 0x2E,
         kInjected},
        {"gear key up by scan code (flags 10)", record(0, 0x2E, 10), WM_KEYUP, 0, 0x2E,
         kInjected | kUp},
        {"neutral key down by scan code", record(0, 0x0B, 8), WM_KEYDOWN, 0, 0x0B, kInjected},
        {"gear key down by virtual-key code (flags 1)", record(0x39, 0, 1), WM_KEYDOWN, 0x39, 0,
         kInjected | kExtended},
        {"gear key up by virtual-key code (flags 2)", record(0x39, 0, 2), WM_KEYUP, 0x39, 0,
         kInjected | kUp},
        {"extra information of its own is replaced by the tag", record(0, 0x04, 10, 0x5452),
         WM_KEYUP, 0, 0x04, kInjected | kUp},
    };

    KeyboardHook hook;
    ASSERT_TRUE(hook.installed());
    WinKeyInjector keys;
    EXPECT_TRUE(keys.isAvailable());
    for (const Case& c : cases) {
        EXPECT_TRUE(keys.sendInput(c.input)) << c.name;
    }
    const std::vector<SeenKey> seen = hook.waitFor(std::size(cases));
    ASSERT_EQ(seen.size(), std::size(cases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        const SeenKey& s = seen[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s.message, c.message);
        EXPECT_EQ(s.scanCode, c.scan);
        if (c.vk == 0) {
            EXPECT_TRUE(virtualKeyOfScanCodeEvent(s.vkCode, c.scan)) << s.vkCode;
        } else {
            EXPECT_EQ(s.vkCode, c.vk);
        }
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.extraInfo, WinKeyInjector::kInjectedTag);
    }
}

// A stand-in for SendInput: keeps what it was given and answers with `sendInputAnswer`.
UINT sendInputAnswer = 0;
std::vector<INPUT> sendInputSeen;
UINT WINAPI sendInputStandIn(UINT count, LPINPUT inputs, int size) {
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(size, static_cast<int>(sizeof(INPUT)));
    sendInputSeen.insert(sendInputSeen.end(), inputs, inputs + count);
    return sendInputAnswer;
}

// sendInput says whether SendInput took the record: it answers the number of records that
// went into the input stream, 0 when the system refused them.
TEST(WinKeyInjector, TheResultSaysWhetherTheRecordWentOut) {
    struct Case {
        const char* name;
        UINT answer;
        bool wentOut;
    };
    const Case cases[] = {
        {"taken", 1, true},
        {"refused (a program of higher integrity in front)", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendInputAnswer = c.answer;
        sendInputSeen.clear();
        WinKeyInjector keys(&sendInputStandIn);
        EXPECT_EQ(keys.sendInput(record(0, 0x04, 10)), c.wentOut);
        ASSERT_EQ(sendInputSeen.size(), 1u);
        const INPUT& given = sendInputSeen[0];
        EXPECT_EQ(given.type, static_cast<DWORD>(INPUT_KEYBOARD));
        EXPECT_EQ(given.ki.wScan, 0x04);
        EXPECT_EQ(given.ki.dwFlags, 10u);
        EXPECT_EQ(given.ki.dwExtraInfo, WinKeyInjector::kInjectedTag);
    }
}

// What the engine asks for is what reaches the system, one record per call, in order.
TEST(WinKeyInjector, TheEnginesKeysReachTheSystemUnchanged) {
    struct Mode {
        const char* name;
        PressMode press;
        bool lfs;
    };
    const Mode modes[] = {
        {"press and hold, by scan code", PressMode::PressAndHold, false},
        {"press then release, by scan code", PressMode::PressThenRelease, false},
        {"press and hold, LFS", PressMode::PressAndHold, true},
    };
    // Neutral, the gap, gear 3, back through the gap into neutral, the gap, gear 4.
    const std::pair<std::uint32_t, std::uint32_t> path[] = {
        {32767, 32767}, {32767, 20000}, {30000, 2000},  {32767, 20000},
        {32767, 32767}, {32767, 40000}, {30000, 63000},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // Once into a recorder, once into the system.
        std::vector<KeyboardInput> expected;
        std::vector<SeenKey> seen;
        for (bool real : {false, true}) {
            RecordingHost host;
            Shifter shifter(host);
            host.attach(shifter);
            shifter.resetAll();
            shifter.setNeutralKey(true);
            shifter.setPressMode(mode.press);
            shifter.setLfsMode(mode.lfs);
            shifter.keys.ScanKeyTable[3] = 0x2E;
            RecordingKeyInjector recorder;
            WinKeyInjector keys;
            WinSleepWaiter sleeper;
            KeyOutput output(shifter.settings(), real ? static_cast<KeyInjector&>(keys) : recorder,
                             real ? static_cast<Waiter&>(sleeper) : recorder);
            ScriptedStickReader stick;
            TickCycle tick(shifter, stick, output);
            KeyboardHook hook;
            ASSERT_TRUE(hook.installed());
            for (const auto& [x, y] : path) {
                stick.push(x, y);
                tick.tick();
            }
            output.releaseHeldKeys();
            if (!real) {
                expected = recorder.takeSent();
            } else {
                seen = hook.waitFor(expected.size());
            }
        }
        // At least gear 3 and gear 4, each down and up.
        ASSERT_GE(expected.size(), 4u);
        ASSERT_EQ(seen.size(), expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            const KeyboardInput& want = expected[i];
            const bool up = (want.dwFlags & keyevent::KeyUp) != 0;
            EXPECT_EQ(seen[i].message, static_cast<WPARAM>(up ? WM_KEYUP : WM_KEYDOWN));
            EXPECT_EQ(seen[i].scanCode, want.wScan);
            if ((want.dwFlags & keyevent::ScanCode) != 0) {
                EXPECT_TRUE(virtualKeyOfScanCodeEvent(seen[i].vkCode, want.wScan));
            } else {
                EXPECT_EQ(seen[i].vkCode, want.wVk);
            }
            const DWORD extended = (want.dwFlags & keyevent::ExtendedKey) != 0 ? kExtended : 0;
            EXPECT_EQ(seen[i].flags, kInjected | (up ? kUp : 0) | extended);
        }
    }
}

} // namespace
} // namespace trelvane
