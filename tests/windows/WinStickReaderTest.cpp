#include "platform/windows/WinStickReader.h"
#include "engine/Module_sendInput.h"
#include "engine/Tick.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/windows/WinKeyInjector.h"
#include "tests/windows/WinTestSupport.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace trelvane {
namespace {

// Gives one result and record to every joyGetPos, and keeps the ids asked for.
struct JoyGetPosStandIn {
    MMRESULT result = JOYERR_NOERROR;
    JOYINFO info{};
    std::vector<UINT> ids;

    WinStickReader reader() {
        return WinStickReader([this](UINT id, JOYINFO* out) {
            ids.push_back(id);
            *out = info;
            return result;
        });
    }
};

const StickSample kHeld{111, 222, 333, 444};

bool sameSample(const StickSample& a, const StickSample& b) {
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.Buttons == b.Buttons;
}

TEST(WinStickReader, ARecordBecomesTheSampleFieldForField) {
    struct Case {
        const char* name;
        JOYINFO info;
    };
    const Case cases[] = {
        {"centre, no button", {32767, 32767, 0, 0}},
        {"corners and both buttons", {0, 65535, 7, 3}},
        {"every field distinct", {1, 2, 3, 4}},
        {"buttons beyond the first two are kept as read", {65535, 0, 65535, 0xFFFFFFFFu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoyGetPosStandIn joy;
        joy.info = c.info;
        WinStickReader reader = joy.reader();
        StickSample sample = kHeld;
        EXPECT_TRUE(reader.read(0, sample));
        EXPECT_TRUE(sameSample(
            sample, StickSample{c.info.wXpos, c.info.wYpos, c.info.wZpos, c.info.wButtons}));
    }
}

TEST(WinStickReader, TheDeviceIdIsWidenedWithItsSign) {
    const std::pair<std::int16_t, UINT> cases[] = {
        {0, 0u}, {1, 1u}, {15, 15u}, {32767, 32767u}, {-1, 0xFFFFFFFFu}, {-32768, 0xFFFF8000u},
    };
    JoyGetPosStandIn joy;
    WinStickReader reader = joy.reader();
    for (const auto& [id, asked] : cases) {
        StickSample sample;
        reader.read(id, sample);
        ASSERT_FALSE(joy.ids.empty());
        EXPECT_EQ(joy.ids.back(), asked) << id;
    }
}

TEST(WinStickReader, AnyResultButNoErrorIsAFailedReadThatKeepsTheSample) {
    const MMRESULT failures[] = {JOYERR_PARMS,      JOYERR_NOCANDO,      JOYERR_UNPLUGGED,
                                 MMSYSERR_NODRIVER, MMSYSERR_INVALPARAM, MMSYSERR_BADDEVICEID};
    for (MMRESULT result : failures) {
        SCOPED_TRACE(result);
        JoyGetPosStandIn joy;
        joy.result = result;
        joy.info = JOYINFO{1, 2, 3, 4}; // written into the record all the same
        WinStickReader reader = joy.reader();
        StickSample sample = kHeld;
        EXPECT_FALSE(reader.read(0, sample));
        EXPECT_TRUE(sameSample(sample, kHeld));
    }
}

// Sticks plugged into the system's slots: joyGetPos answers for them, joyGetDevCapsW names
// them; the clock is set by hand.
struct JoysticksStandIn {
    UINT slots = 16;
    std::map<UINT, std::wstring> plugged;
    std::set<UINT> unnamed; // joyGetDevCapsW fails for these
    std::uint64_t now = 0;
    int positionCalls = 0;

    WinStickReader reader() {
        WinStickReader::Joysticks calls;
        calls.count = [this] { return slots; };
        calls.position = [this](UINT id, JOYINFO* info) -> MMRESULT {
            ++positionCalls;
            *info = JOYINFO{32767, 32767, 0, 0};
            return plugged.count(id) != 0 ? JOYERR_NOERROR : JOYERR_UNPLUGGED;
        };
        calls.caps = [this](UINT id, JOYCAPSW* caps) -> MMRESULT {
            if (plugged.count(id) == 0 || unnamed.count(id) != 0) {
                return MMSYSERR_NODRIVER;
            }
            const std::wstring& name = plugged.at(id);
            std::fill(std::begin(caps->szPname), std::end(caps->szPname), L'\0');
            std::copy_n(name.begin(), std::min(name.size(), std::size(caps->szPname)),
                        caps->szPname);
            return JOYERR_NOERROR;
        };
        calls.milliseconds = [this] { return now; };
        return WinStickReader(calls);
    }
};

TEST(WinStickReader, ListsTheIdsThatAnswerWithTheirNames) {
    struct Case {
        const char* name;
        UINT slots;
        std::map<UINT, std::wstring> plugged;
        std::set<UINT> unnamed;
        std::vector<StickInfo> expected;
    };
    const std::wstring full(32, L'W'); // fills the field, no terminator
    const Case cases[] = {
        {"none", 16, {}, {}, {}},
        {"a wheel and a stick, in id order",
         16,
         {{2, L"Stick"}, {0, L"Wheel"}},
         {},
         {{0, "Wheel"}, {2, "Stick"}}},
        {"a name in Chinese becomes UTF-8", 16, {{1, L"摇杆"}}, {}, {{1, "摇杆"}}},
        {"a name that fills its field", 16, {{3, full}}, {}, {{3, std::string(32, 'W')}}},
        {"no name from the driver", 16, {{5, L"Pedals"}}, {5}, {{5, ""}}},
        {"the last slot", 16, {{15, L"Last"}}, {}, {{15, "Last"}}},
        {"only the system's slots are asked", 2, {{0, L"A"}, {3, L"B"}}, {}, {{0, "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JoysticksStandIn joy;
        joy.slots = c.slots;
        joy.plugged = c.plugged;
        joy.unnamed = c.unnamed;
        WinStickReader reader = joy.reader();
        EXPECT_TRUE(reader.canListSticks());
        EXPECT_EQ(reader.connectedSticks(), c.expected);
    }
}

// Plugging and unplugging is seen at the next check, at most one check an interval; between
// checks nothing is asked of the system. A change back and forth between two checks is none.
TEST(WinStickReader, CountsChangesOfTheSticksPluggedAtMostOnceAnInterval) {
    constexpr std::uint64_t interval = WinStickReader::kPlugCheckIntervalMs;
    JoysticksStandIn joy;
    joy.plugged = {{0, L"Wheel"}};
    WinStickReader reader = joy.reader();
    ASSERT_EQ(reader.connectedSticks().size(), 1u);
    EXPECT_EQ(reader.deviceChanges(), 0u);

    struct Step {
        const char* name;
        std::uint64_t at;
        std::function<void()> change;
        std::uint64_t changes;
    };
    const Step steps[] = {
        {"a stick plugged in, before the next check", 10, [&] { joy.plugged[1] = L"Stick"; }, 0},
        {"the next check sees it", interval, [] {}, 1},
        {"unplugged soon after", interval + 1, [&] { joy.plugged.erase(1); }, 1},
        {"seen one interval after the last check", 2 * interval, [] {}, 2},
        {"nothing changes", 3 * interval, [] {}, 2},
        {"out and in again between two checks", 3 * interval + 5,
         [&] {
             joy.plugged.erase(0);
             joy.plugged[0] = L"Another wheel";
         },
         2},
        {"the next check finds the same ids", 4 * interval + 5, [] {}, 2},
        {"the wheel unplugged", 4 * interval + 6, [&] { joy.plugged.erase(0); }, 2},
        {"a late check still sees it once", 9 * interval, [] {}, 3},
        {"and only once", 9 * interval + 1, [] {}, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        joy.now = s.at;
        s.change();
        EXPECT_EQ(reader.deviceChanges(), s.changes);
    }

    // Between checks a call asks the system nothing.
    const int calls = joy.positionCalls;
    for (int i = 0; i < 1000; ++i) {
        joy.now = 9 * interval + 2 + static_cast<std::uint64_t>(i % 100);
        reader.deviceChanges();
    }
    EXPECT_EQ(joy.positionCalls, calls);

    // The list asked for after a change is the starting point of the next check.
    joy.plugged[7] = L"Shifter";
    EXPECT_EQ(reader.connectedSticks(), (std::vector<StickInfo>{{7, "Shifter"}}));
    joy.now = 11 * interval;
    EXPECT_EQ(reader.deviceChanges(), 3u);
}

// Under wine no joystick is attached and joyGetPos answers JOYERR_PARMS (165). A machine
// with a joystick at any of these ids skips this test.
TEST(WinStickReader, WithoutAJoystickEveryReadFailsAndNoKeyIsSent) {
    const std::int16_t ids[] = {0, 1, 2, 15, 16, -1, 32767, -32768};
    for (std::int16_t id : ids) {
        JOYINFO info{};
        const MMRESULT result = joyGetPos(static_cast<UINT>(static_cast<std::int32_t>(id)), &info);
        if (result == JOYERR_NOERROR) {
            GTEST_SKIP() << "a joystick answers at id " << id;
        }
    }

    WinStickReader reader;
    EXPECT_TRUE(reader.connectedSticks().empty());
    EXPECT_EQ(reader.deviceChanges(), 0u);
    for (std::int16_t id : ids) {
        StickSample sample = kHeld;
        EXPECT_FALSE(reader.read(id, sample)) << id;
        EXPECT_TRUE(sameSample(sample, kHeld)) << id;
    }

    // The engine with the real read and the real key output: the held sample, all zero,
    // lies in gear zone 1, and the neutral key is on, yet no tick sends a key.
    wintest::KeyboardHook hook;
    ASSERT_TRUE(hook.installed());
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    shifter.resetAll();
    shifter.setNeutralKey(true);
    WinKeyInjector keys;
    WinSleepWaiter sleeper;
    KeyOutput output(shifter.settings(), keys, sleeper);
    TickCycle tick(shifter, reader, output);
    for (std::int16_t id : ids) {
        shifter.setDeviceId(id);
        for (int i = 0; i < 5; ++i) {
            tick.tick();
            EXPECT_FALSE(tick.lastReadSucceeded());
        }
    }
    EXPECT_FALSE(output.anyKeyHeld());
    // A marker after the ticks: whatever they had sent would arrive before it.
    KeyboardInput marker;
    marker.wScan = 0x7E;
    marker.dwFlags = keyevent::ScanCode | keyevent::KeyUp;
    keys.sendInput(marker);
    const std::vector<wintest::SeenKey> seen = hook.waitFor(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].scanCode, 0x7Eu);
}

} // namespace
} // namespace trelvane
