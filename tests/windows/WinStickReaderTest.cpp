#include "platform/windows/WinStickReader.h"
#include "engine/Module_sendInput.h"
#include "engine/Tick.h"
#include "platform/test/RecordingBackends.h"
#include "platform/windows/WinKeyInjector.h"
#include "tests/windows/WinTestSupport.h"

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
