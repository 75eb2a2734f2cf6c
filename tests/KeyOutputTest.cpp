#include "engine/Module_sendInput.h"
#include "platform/test/RecordingBackends.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trelvane {
namespace {

using E = RecordedEvent;

struct KeyOutputFixture {
    KeyOutputFixture() { host.attach(shifter); }
    RecordingHost host;
    Shifter shifter{host};
    RecordingKeyInjector rec;
    KeyOutput out{shifter.settings(), rec, rec};
};

TEST(KeyOutput, RecordsOfTheFourOperationsInBothModes) {
    struct Case {
        const char* name;
        PressMode mode;
        std::function<void(KeyOutput&)> call;
        std::vector<E> expected;
    };
    const auto hold = PressMode::PressAndHold;
    const auto ptr = PressMode::PressThenRelease;
    const Case cases[] = {
        {"scan press, hold", hold, [](KeyOutput& o) { o.pressScanKey(0x0A); }, {E::scanDown(0x0A)}},
        {"scan press, press then release",
         ptr,
         [](KeyOutput& o) { o.pressScanKey(0x0A); },
         {E::scanDown(0x0A), E::wait(50), E::scanUp(0x0A)}},
        {"scan release never waits, hold",
         hold,
         [](KeyOutput& o) { o.releaseScanKey(0x0A); },
         {E::scanUp(0x0A)}},
        {"scan release never waits, press then release",
         ptr,
         [](KeyOutput& o) { o.releaseScanKey(0x0A); },
         {E::scanUp(0x0A)}},
        {"negative scan code narrows to 16 bits",
         hold,
         [](KeyOutput& o) { o.pressScanKey(-1); },
         {E::scanDown(0xFFFF)}},
        {"scan code past 16 bits is not sent",
         ptr,
         [](KeyOutput& o) {
             o.pressScanKey(0x1000B);
             o.releaseScanKey(-40000);
         },
         {}},
        {"virtual press, hold",
         hold,
         [](KeyOutput& o) { o.pressVirtualKey(0x39); },
         {E::vkEvent(0x39, 1)}},
        {"virtual press, press then release",
         ptr,
         [](KeyOutput& o) { o.pressVirtualKey(0x39); },
         {E::vkEvent(0x39, 1), E::wait(50), E::vkEvent(0x39, 2)}},
        {"virtual event takes the caller's flags",
         ptr,
         [](KeyOutput& o) { o.sendVirtualKeyEvent(0x37, 2); },
         {E::vkEvent(0x37, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOutputFixture f;
        f.shifter.setPressMode(c.mode);
        c.call(f.out);
        EXPECT_EQ(f.rec.events, c.expected);
        for (const auto& e : f.rec.events) {
            if (e.kind == E::Kind::Input) {
                EXPECT_EQ(e.input.type, 1u);
                EXPECT_EQ(e.input.time, 0u);
                EXPECT_EQ(e.input.dwExtraInfo, 0u);
            }
        }
    }
}

TEST(KeyOutput, ReleasesExactlyTheKeysLeftDown) {
    KeyOutputFixture f;
    f.out.pressScanKey(8);
    f.out.pressScanKey(11);
    f.out.releaseScanKey(11);
    f.out.pressVirtualKey(0x37);
    f.out.releaseScanKey(5); // never pressed: nothing to release later
    EXPECT_TRUE(f.out.anyKeyHeld());
    f.rec.events.clear();

    f.out.releaseHeldKeys();
    EXPECT_EQ(f.rec.events, (std::vector<E>{E::scanUp(8), E::vkEvent(0x37, 2)}));
    EXPECT_FALSE(f.out.anyKeyHeld());

    f.rec.events.clear();
    f.out.releaseHeldKeys();
    EXPECT_TRUE(f.rec.events.empty());
}

TEST(KeyOutput, PressThenReleaseLeavesNothingDown) {
    KeyOutputFixture f;
    f.shifter.setPressMode(PressMode::PressThenRelease);
    f.out.pressScanKey(8);
    f.out.pressVirtualKey(0x37);
    EXPECT_FALSE(f.out.anyKeyHeld());
}

} // namespace
} // namespace trelvane
