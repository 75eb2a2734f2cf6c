/*
 * Checks what KeyOutput makes of key requests in both press modes, which keys it counts as held,
 * and how it treats system keys and failed sends. One RecordingKeyInjector serves as injector,
 * waiter and request observer: its events list keeps requests and waits in order, its sent list
 * the inputs handed on for sending. A test sets up the shifter's settings, calls the output and
 * compares one of the lists, so a request that goes nowhere can still show in events. Some tests
 * clear a list midway so that the next comparison covers a single step.
 */
#include "engine/Module_sendInput.h"
#include "platform/scripted/RecordingBackends.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace trelvane {
namespace {

using E = RecordedEvent;

// Member order matters: the shifter takes the host, and the output takes the shifter's settings,
// so each must be built before its user. The constructor body runs once all four exist, so the
// host is given a finished shifter.
struct KeyOutputFixture {
    KeyOutputFixture() { host.attach(shifter); }
    RecordingHost host;
    Shifter shifter{host};
    RecordingKeyInjector rec;
    // Tests change the press mode on the shifter after this line has run, so the output has to
    // follow the current settings and not a value taken at construction.
    KeyOutput out{shifter.settings(), rec, rec, &rec};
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
             // Cut to 16 bits, 0x1000B would become 0x000B, the code of a different key, and
             // -40000 lies below the signed 16-bit range. Neither is even recorded as a request,
             // whereas -1 fits and goes out as 0xFFFF.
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
        // A new fixture for each case keeps a key held by one case from changing what the next one
        // records.
        KeyOutputFixture f;
        f.shifter.setPressMode(c.mode);
        c.call(f.out);
        EXPECT_EQ(f.rec.events, c.expected);
        // Waits stand in the same list but are not key inputs, so they are passed over. Type 1 is
        // the Win32 value for keyboard input, and a time of 0 leaves the time stamp to Windows.
        for (const auto& e : f.rec.events) {
            if (e.kind == E::Kind::Input) {
                EXPECT_EQ(e.input.type, 1u);
                EXPECT_EQ(e.input.time, 0u);
                EXPECT_EQ(e.input.dwExtraInfo, 0u);
            }
        }
    }
}

// Scan code 11 is pressed and released again, so scan code 8 and virtual key 0x37 remain, and they
// go up in that order. The second releaseHeldKeys must find nothing, or a key would be released
// twice.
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

// In this mode a press brings its own key-up after the wait, so neither kind of code may stay on
// record as held.
TEST(KeyOutput, PressThenReleaseLeavesNothingDown) {
    KeyOutputFixture f;
    f.shifter.setPressMode(PressMode::PressThenRelease);
    f.out.pressScanKey(8);
    f.out.pressVirtualKey(0x37);
    EXPECT_FALSE(f.out.anyKeyHeld());
}

// An E0-prefixed scan code as a key file gives it: &HE05E reads as a signed 16-bit number.
std::int32_t e0(std::uint16_t code) {
    // For 0x5E the result is 0xE05E, which is 57438 unsigned and -8098 as a signed 16-bit number.
    // KeyOutput narrows that back to 0xE05E, the value the listener tests compare with.
    return static_cast<std::int16_t>(0xE000 | code);
}

// What reaches the injector: only changes, whatever the engine asks.
TEST(KeyOutput, PassesOnOnlyChangesOfAKeysState) {
    auto scan = [](std::uint16_t code, std::uint32_t flags) {
        return E::keyInput(0, code, flags).input;
    };
    auto vk = [](std::uint16_t code, std::uint32_t flags) {
        return E::keyInput(code, 0, flags).input;
    };
    const struct {
        const char* name;
        std::function<void(KeyOutput&)> call;
        std::vector<KeyboardInput> sent;
    } cases[] = {
        {"key-ups of keys that are up go nowhere",
         [](KeyOutput& o) {
             // Seven different codes, 10 down to 4, none of them pressed before: the requests are
             // made, but no state changes, so the injector must see nothing.
             for (std::int32_t code = 10; code >= 4; --code) {
                 o.releaseScanKey(code);
             }
             o.sendVirtualKeyEvent(0x39, keyevent::KeyUp);
         },
         {}},
        {"a second key-down of the neutral key goes nowhere",
         [](KeyOutput& o) {
             // Key 11 is still down when it is pressed the second time, so four calls give three
             // inputs. In the flags 8 marks a scan code and 2 a key-up, which makes 10 the key-up
             // of a scan code.
             o.pressScanKey(11);
             o.pressScanKey(8);
             o.releaseScanKey(8);
             o.pressScanKey(11);
         },
         {scan(11, 8), scan(8, 8), scan(8, 10)}},
        {"scan code and virtual-key code are kept apart",
         [](KeyOutput& o) {
             // The same number is used as both kinds of code. The virtual key-up is dropped
             // although scan code 0x37 is down, and at the end each kind gets its own key-up.
             o.pressScanKey(0x37);
             o.sendVirtualKeyEvent(0x37, keyevent::KeyUp);
             o.pressVirtualKey(0x37);
             o.releaseHeldKeys();
         },
         {scan(0x37, 8), vk(0x37, 1), scan(0x37, 10), vk(0x37, 2)}},
        {"system keys are never sent, by either code",
         [](KeyOutput& o) {
             o.pressScanKey(e0(0x5E)); // power
             o.pressScanKey(e0(0x5F)); // sleep
             o.pressScanKey(e0(0x63)); // wake
             o.pressScanKey(e0(0x5B)); // Windows
             o.pressVirtualKey(0x5F);
             o.pressVirtualKey(0x5C);
             // A refused key must not be recorded as held; if it were, this call would send a
             // key-up for it.
             o.releaseHeldKeys();
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyOutputFixture f;
        c.call(f.out);
        EXPECT_EQ(f.rec.sent, c.sent);
        // Where nothing was sent, nothing may count as held. The other rows are exempt because the
        // neutral-key row ends with key 11 still down.
        EXPECT_FALSE(f.out.anyKeyHeld() && c.sent.empty());
    }
}

class ListeningKeyOutput : public KeyOutputListener {
public:
    void systemKeyLeftOut(const KeyboardInput& input) override { systemKeys.push_back(input); }
    void keysBlocked(bool blocked) override { blockedChanges.push_back(blocked); }
    std::vector<KeyboardInput> systemKeys;
    std::vector<bool> blockedChanges;
};

// Four requests with two different codes lead to two notices: the repeated press and the release
// of 0xE05E add none.
TEST(KeyOutput, TellsASystemKeyOnceForEachCode) {
    KeyOutputFixture f;
    ListeningKeyOutput listener;
    f.out.setListener(&listener);
    f.out.pressScanKey(e0(0x5E));
    f.out.pressScanKey(e0(0x5E));
    f.out.pressVirtualKey(0x5F);
    f.out.releaseScanKey(e0(0x5E));
    ASSERT_EQ(listener.systemKeys.size(), 2u);
    EXPECT_EQ(listener.systemKeys[0].wScan, 0xE05E);
    EXPECT_EQ(listener.systemKeys[1].wVk, 0x5F);
    EXPECT_EQ(f.rec.events.size(), 4u) << "the engine's requests are still heard";
}

TEST(KeyOutput, AKeyUpThatDidNotGoOutIsTriedAgain) {
    KeyOutputFixture f;
    ListeningKeyOutput listener;
    f.out.setListener(&listener);
    f.out.pressScanKey(8);
    f.rec.failSends = true;
    f.out.releaseScanKey(8);
    // Nothing went down for key 7, so no key-up is owed for it and the retries below must leave it
    // alone.
    f.out.pressScanKey(7); // a key-down that fails is not held
    EXPECT_TRUE(f.out.isScanKeyHeld(8)) << "still down in the focused program";
    EXPECT_FALSE(f.out.isScanKeyHeld(7));
    // A retry that fails as well must keep key 8 on record, or its key-up would be lost for good.
    f.out.retryFailedReleases();
    EXPECT_TRUE(f.out.isScanKeyHeld(8));
    f.rec.failSends = false;
    f.rec.sent.clear();
    f.out.retryFailedReleases();
    EXPECT_EQ(f.rec.sent, (std::vector<KeyboardInput>{E::scanUp(8).input}));
    EXPECT_FALSE(f.out.anyKeyHeld());
    f.out.retryFailedReleases();
    EXPECT_EQ(f.rec.sent.size(), 1u) << "nothing left to retry";
    // Several sends fail in a row, yet the listener hears true once; false follows when the retry
    // gets through.
    EXPECT_EQ(listener.blockedChanges, (std::vector<bool>{true, false})) << "told once each way";
}

// Only the key-ups that failed are tried again: a key the shifter still holds stays down,
// and a key wanted down again before the retry is not released by it.
TEST(KeyOutput, TheRetryReleasesOnlyTheKeysWhoseKeyUpFailed) {
    KeyOutputFixture f;
    f.out.pressScanKey(8);
    f.out.pressScanKey(7);
    f.out.pressVirtualKey(0x37);
    f.rec.failSends = true;
    f.out.releaseScanKey(8);
    f.out.releaseScanKey(7);
    f.rec.failSends = false;
    // This press cancels the key-up still owed for key 7. Without that, the retry would let go of
    // a key the shifter wants down.
    f.out.pressScanKey(7); // wanted down again: it still is
    f.rec.sent.clear();
    f.out.retryFailedReleases();
    EXPECT_EQ(f.rec.sent, (std::vector<KeyboardInput>{E::scanUp(8).input}));
    EXPECT_TRUE(f.out.isScanKeyHeld(7));
    EXPECT_FALSE(f.out.isScanKeyHeld(8));
    f.rec.sent.clear();
    f.out.retryFailedReleases();
    EXPECT_TRUE(f.rec.sent.empty());
}

// A key the output refuses is heard as refused, never as requested, so that a printed
// request never reads as sent.
TEST(KeyOutput, ARefusedSystemKeyIsHeardAsRefused) {
    struct Refusals final : KeyRequestObserver {
        void keyRequested(const KeyboardInput& input) override { requested.push_back(input); }
        void keyRefused(const KeyboardInput& input) override { refused.push_back(input); }
        std::vector<KeyboardInput> requested, refused;
    } heard;
    KeyOutputFixture f;
    // The fixture's own output reports to the recorder, so a second one is built with the same
    // settings and injector but with this observer.
    KeyOutput out{f.shifter.settings(), f.rec, f.rec, &heard};
    out.pressScanKey(e0(0x5B));
    out.pressScanKey(8);
    ASSERT_EQ(heard.refused.size(), 1u);
    EXPECT_EQ(heard.refused[0].wScan, 0xE05B);
    ASSERT_EQ(heard.requested.size(), 1u);
    EXPECT_EQ(heard.requested[0].wScan, 8);
}

} // namespace
} // namespace trelvane
