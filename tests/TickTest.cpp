/*
 * Drives the tick cycle with scripted stick positions and checks the exact key events it sends and
 * the latch it leaves. A fixture joins a scripted reader, a shifter, a key output and a recording
 * injector, so a test pushes positions, ticks once for each and takes the recorded events. Single
 * transitions start from a latch set by hand, longer paths from the state after a reset. Further
 * tests cover failed reads, a lost stick, zone editing, reverse switched off and the readout.
 */
#include "engine/Tick.h"
#include "platform/null/NullBackends.h"
#include "platform/scripted/RecordingBackends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvane {
namespace {

using E = RecordedEvent;
using Events = std::vector<E>;

// The latch after a tick tells where the stick was: kA is outside every zone after neutral or a
// reset, kN in neutral, kG in a gear, kL outside every zone after a gear. Only kA lets a gear zone
// press its key, so slipping out of a gear and back (kG, kL, kG) sends no second press.
const ShiftLatch kA{kFalse, kTrue};
const ShiftLatch kN{kTrue, kTrue};
const ShiftLatch kG{kTrue, kFalse};
const ShiftLatch kL{kFalse, kFalse};

struct Pos {
    std::uint32_t x, y;
};
// With the zones a reset leaves, kGap lies in no zone, while kGear4AndReverse lies in two at once.
const Pos kNeutral{32767, 32767};
const Pos kGap{32767, 20000};
const Pos kGear1{2000, 2000};
const Pos kGear2{2000, 63000};
const Pos kGear3{30000, 2000};
const Pos kGear4{30000, 63000};
const Pos kGear5{63000, 2000};
const Pos kReverse{52000, 58000};
const Pos kGear4AndReverse{52000, 60535};

// Cases fill this by position, so a new field belongs at the end; put elsewhere it would shift the
// meaning of the existing initialisers.
struct Options {
    PressMode mode = PressMode::PressAndHold;
    bool autoCentre = false;
    bool neutralKey = false;
    bool lfs = false;
    bool reverse = true;
};
const Options kHold{};
const Options kHoldAuto{PressMode::PressAndHold, true};
const Options kPtr{PressMode::PressThenRelease};

Events cat(std::initializer_list<Events> parts) {
    Events out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Key-ups of gears 1 to 7 with the default scan codes.
Events releaseAll() {
    // Gear n has scan code 11 - n, so counting down from 10 to 4 gives gears 1 to 7 in the order
    // the key-ups must arrive; the lists are compared in order.
    Events out;
    for (std::uint16_t code = 10; code >= 4; --code) {
        out.push_back(E::scanUp(code));
    }
    return out;
}

// The LFS counterpart of releaseAll: gears 1 to 7 use virtual codes 0x39 down to 0x33, so gear 3
// is 0x37. The flag 2 marks a key-up, 1 a key-down.
Events releaseAllVirtual() {
    Events out;
    for (int vk : {0x39, 0x38, 0x37, 0x36, 0x35, 0x34, 0x33}) {
        out.push_back(E::vkEvent(static_cast<std::uint16_t>(vk), 2));
    }
    return out;
}

class TickFixture {
public:
    // The options are applied after resetAll so that the reset cannot undo them. A fresh fixture
    // has latch kA, so a gear reached without passing neutral first still presses its key.
    explicit TickFixture(const Options& o = {}) {
        host.attach(shifter);
        shifter.resetAll();
        host.deviceIdField = "0";
        shifter.setLfsMode(o.lfs);
        shifter.setPressMode(o.mode);
        shifter.setAutoCentre(o.autoCentre);
        shifter.setNeutralKey(o.neutralKey);
        shifter.setReverseGear(o.reverse);
    }
    // Gives each position exactly one tick, then takes and clears the record, so the result holds
    // just the events since the last take. Tests that ignore the result use it to discard the
    // events of a lead-in.
    Events run(std::initializer_list<Pos> path) {
        for (const Pos& p : path) {
            reader.push(p.x, p.y);
            tick.tick();
        }
        return rec.take();
    }

    // Members are built in this order and later ones are given earlier ones, so host must stay
    // before shifter, and rec and reader before out and tick. rec serves out in three roles, which
    // puts key events and waits into one ordered list.
    RecordingHost host;
    Shifter shifter{host};
    RecordingKeyInjector rec;
    ScriptedStickReader reader;
    KeyOutput out{shifter.settings(), rec, rec, &rec};
    TickCycle tick{shifter, reader, out};
};

void expectLatch(const ShiftLatch& got, const ShiftLatch& want) {
    EXPECT_EQ(got.InsideZone, want.InsideZone);
    EXPECT_EQ(got.FromNeutral, want.FromNeutral);
}

TEST(GearStateMachine, EveryTransition) {
    struct Case {
        const char* name;
        ShiftLatch from;
        Options options;
        Pos stick;
        bool gear5OverNeutral; // moves zone 5 so that it overlaps the neutral zone
        Events expected;
        ShiftLatch to;
    };
    const Options holdNKey{PressMode::PressAndHold, false, true};
    const Options holdAutoNKey{PressMode::PressAndHold, true, true};
    const Options ptrNKey{PressMode::PressThenRelease, false, true};
    const Options lfsHold{PressMode::PressAndHold, false, false, true};
    const Options lfsPtr{PressMode::PressThenRelease, false, false, true};
    // One tick takes the zones in ascending order, and each zone holding the stick acts on the
    // latch the previous one left. At kGear4AndReverse in press-then-release mode, gear 4 starts
    // from kA and sends down 7, wait 50, up 7 and up 7 again; that leaves kG, from which reverse
    // sends just up 4. Likewise an overlapping neutral turns kA into kN first, so the gear after
    // it does not press.
    const Case cases[] = {
        {"neutral from A: neutral key then release all", kA, holdNKey, kNeutral, false,
         cat({{E::scanDown(11)}, releaseAll()}), kN},
        {"neutral from L, auto-centre: neutral key only",
         kL,
         holdAutoNKey,
         kNeutral,
         false,
         {E::scanDown(11)},
         kN},
        {"neutral from A, press then release: neutral key pressed and released",
         kA,
         ptrNKey,
         kNeutral,
         false,
         {E::scanDown(11), E::wait(50), E::scanUp(11)},
         kN},
        {"neutral from A, key off: release all", kA, kHold, kNeutral, false, releaseAll(), kN},
        {"neutral from N: release all, no neutral key", kN, holdNKey, kNeutral, false, releaseAll(),
         kN},
        {"neutral from G: release all", kG, kHold, kNeutral, false, releaseAll(), kN},
        {"neutral from G, auto-centre: nothing", kG, kHoldAuto, kNeutral, false, {}, kN},
        {"neutral from G, press then release: nothing", kG, kPtr, kNeutral, false, {}, kN},
        {"neutral in LFS mode: neutral key by scan code, virtual releases", kA,
         Options{PressMode::PressAndHold, false, true, true}, kNeutral, false,
         cat({{E::scanDown(11)}, releaseAllVirtual()}), kN},
        {"gear from A: press", kA, kHold, kGear3, false, {E::scanDown(8)}, kG},
        {"gear from A, auto-centre: release all then press", kA, kHoldAuto, kGear3, false,
         cat({releaseAll(), {E::scanDown(8)}}), kG},
        {"gear from A, press then release: press, wait, release, release",
         kA,
         kPtr,
         kGear3,
         false,
         {E::scanDown(8), E::wait(50), E::scanUp(8), E::scanUp(8)},
         kG},
        {"gear from A in LFS mode: virtual press",
         kA,
         lfsHold,
         kGear3,
         false,
         {E::vkEvent(0x37, 1)},
         kG},
        {"gear from A in LFS mode, press then release",
         kA,
         lfsPtr,
         kGear3,
         false,
         {E::vkEvent(0x37, 1), E::wait(50), E::vkEvent(0x37, 2), E::vkEvent(0x37, 2)},
         kG},
        {"gear from N: nothing", kN, kHold, kGear3, false, {}, kG},
        {"gear from N, auto-centre: release all, no press", kN, kHoldAuto, kGear3, false,
         releaseAll(), kG},
        {"gear from N, press then release: release only",
         kN,
         kPtr,
         kGear3,
         false,
         {E::scanUp(8)},
         kG},
        {"gear from G: nothing", kG, kHoldAuto, kGear3, false, {}, kG},
        {"gear from G, press then release: release only",
         kG,
         kPtr,
         kGear3,
         false,
         {E::scanUp(8)},
         kG},
        {"gear from L: nothing", kL, kHoldAuto, kGear3, false, {}, kG},
        {"gear from L, press then release: release only",
         kL,
         kPtr,
         kGear3,
         false,
         {E::scanUp(8)},
         kG},
        {"reverse from A: press", kA, kHold, kReverse, false, {E::scanDown(4)}, kG},
        {"reverse switched off: no zone",
         kA,
         Options{PressMode::PressAndHold, false, false, false, false},
         kReverse,
         false,
         {},
         kA},
        {"no zone from A", kA, kPtr, kGap, false, {}, kA},
        {"no zone from N", kN, kHold, kGap, false, {}, kA},
        {"no zone from G", kG, kHold, kGap, false, {}, kL},
        {"no zone from L", kL, kPtr, kGap, false, {}, kL},
        {"neutral and gear from A, auto-centre: neutral key, release all, no press", kA,
         holdAutoNKey, kNeutral, true, cat({{E::scanDown(11)}, releaseAll()}), kG},
        {"neutral and gear from G, press then release: release gear",
         kG,
         kPtr,
         kNeutral,
         true,
         {E::scanUp(6)},
         kG},
        {"neutral and gear from L, hold: release all from neutral", kL, kHold, kNeutral, true,
         releaseAll(), kG},
        {"two gears from A, press then release: press first, release both",
         kA,
         kPtr,
         kGear4AndReverse,
         false,
         {E::scanDown(7), E::wait(50), E::scanUp(7), E::scanUp(7), E::scanUp(4)},
         kG},
        {"two gears from A, hold: press first only",
         kA,
         kHold,
         kGear4AndReverse,
         false,
         {E::scanDown(7)},
         kG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f(c.options);
        if (c.gear5OverNeutral) {
            // Covers x 30000 to 40000 and y 31000 to 34000, so kNeutral at 32767, 32767 lies in
            // zones 0 and 5 together.
            f.shifter.zones[5] = Zone{40000, 30000, 34000, 31000};
        }
        f.shifter.latch = c.from;
        EXPECT_EQ(f.run({c.stick}), c.expected);
        expectLatch(f.shifter.latch, c.to);
    }
}

TEST(GearStateMachine, Paths) {
    struct Case {
        const char* name;
        Options options;
        std::vector<Pos> path;
        Events expected;
    };
    // A press needs a tick in the gap after neutral: going straight from neutral to a gear gives
    // kG without a press, and the next gap gives kL, not kA. In plain hold mode each neutral tick
    // repeats the seven key-ups; with auto-centre they come just before the next gear's press
    // instead. For gear 2 held ten ticks, the first tick sends two key-ups and the other nine one
    // each, which makes 11.
    const Case cases[] = {
        {"hold: one press, seven releases each neutral tick, one press",
         kHold,
         {kNeutral, kGap, kGear3, kGap, kNeutral, kNeutral, kGap, kGear4},
         cat({releaseAll(), {E::scanDown(8)}, releaseAll(), releaseAll(), {E::scanDown(7)}})},
        {"hold, auto-centre: gear held through neutral until the next gear",
         kHoldAuto,
         {kNeutral, kGap, kGear3, kGap, kNeutral, kNeutral, kGap, kGear4},
         cat({releaseAll(), {E::scanDown(8)}, releaseAll(), {E::scanDown(7)}})},
        {"press then release: gear 2 held ten ticks",
         kPtr,
         {kGear2, kGear2, kGear2, kGear2, kGear2, kGear2, kGear2, kGear2, kGear2, kGear2},
         cat({{E::scanDown(9), E::wait(50)}, Events(11, E::scanUp(9))})},
        {"leaving a gear and coming back sends nothing",
         kHold,
         {kGap, kGear5, kGap, kGear5},
         {E::scanDown(6)}},
        {"jump from neutral into a gear presses nothing",
         kHold,
         {kNeutral, kGear1, kGap, kGear1, kGap, kNeutral, kGap, kGear1},
         cat({releaseAll(), releaseAll(), {E::scanDown(10)}})},
        {"the neutral key is pressed once on entry",
         Options{PressMode::PressAndHold, true, true},
         {kNeutral, kNeutral, kNeutral},
         {E::scanDown(11)}},
        {"hold: the neutral key is down exactly while the stick is in neutral",
         Options{PressMode::PressAndHold, false, true},
         {kNeutral, kGap, kGear3, kGap, kNeutral, kGap},
         cat({{E::scanDown(11)},
              releaseAll(),
              {E::scanUp(11), E::scanDown(8), E::scanDown(11)},
              releaseAll(),
              {E::scanUp(11)}})},
        {"hold, auto-centre: the neutral key goes up as the stick leaves neutral",
         Options{PressMode::PressAndHold, true, true},
         {kNeutral, kGap, kGear3},
         cat({{E::scanDown(11), E::scanUp(11)}, releaseAll(), {E::scanDown(8)}})},
        {"press then release: the neutral key is tapped on each entry",
         Options{PressMode::PressThenRelease, false, true},
         {kNeutral, kGap, kNeutral},
         {E::scanDown(11), E::wait(50), E::scanUp(11), E::scanDown(11), E::wait(50),
          E::scanUp(11)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f(c.options);
        Events got;
        for (const Pos& p : c.path) {
            Events step = f.run({p});
            got.insert(got.end(), step.begin(), step.end());
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(GearStateMachine, NeutralKeySetAfterLfsIsStillScanCodeEleven) {
    TickFixture f(Options{PressMode::PressAndHold, true, false, true});
    // The neutral key keeps its scan code in LFS mode while the gear keys change to virtual codes.
    f.shifter.setNeutralKey(true);
    EXPECT_EQ(f.run({kNeutral}), (Events{E::scanDown(11)}));
    EXPECT_EQ(f.run({kGap, kGear3}),
              cat({{E::scanUp(11)}, releaseAllVirtual(), {E::vkEvent(0x37, 1)}}));
}

TEST(GearStateMachine, FailedReadSendsNoKey) {
    // No joystick at all: the held sample is all zero, inside gear zone 1.
    TickFixture f;
    f.reader.pushFailure();
    f.tick.tick();
    EXPECT_TRUE(f.rec.events.empty());
    // Acting on the zero sample would have pressed gear 1 and left kG, so kA shows that the failed
    // read never reached the zones.
    expectLatch(f.shifter.latch, kA);
    EXPECT_FALSE(f.tick.lastReadSucceeded());
    EXPECT_EQ(f.tick.readout(), "X:  0\rY:  0");

    // A read that fails after good ones keeps the old position on show, sends nothing.
    f.run({kNeutral, kGap});
    f.reader.pushFailure();
    f.reader.pushFailure();
    f.tick.tick();
    f.tick.tick();
    EXPECT_TRUE(f.rec.events.empty());
    expectLatch(f.shifter.latch, kA);
    EXPECT_EQ(f.tick.readout(), "X:  32767\rY:  20000");
    EXPECT_EQ(f.run({kGear3}), (Events{E::scanDown(8)}));
}

TEST(GearStateMachine, AStickLostInGearHoldsNoKey) {
    const struct {
        const char* name;
        Options options;
        Events released;
    } cases[] = {
        {"hold", kHold, {E::scanUp(8)}},
        {"hold, auto-centre, neutral key",
         Options{PressMode::PressAndHold, true, true},
         {E::scanUp(8)}},
        {"LFS", Options{PressMode::PressAndHold, false, false, true}, {E::vkEvent(0x37, 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f(c.options);
        // Leaves gear 3's key down and drops the events so far, so the next take shows just what
        // the failed read sends. In the neutral key case that key already went up in the gap,
        // which leaves 8 as the sole release.
        f.run({kNeutral, kGap, kGear3});
        EXPECT_FALSE(f.tick.stickLost());
        const auto revision = f.tick.stickRevision();
        f.reader.pushFailure();
        f.reader.pushFailure();
        f.tick.tick();
        EXPECT_EQ(f.rec.take(), c.released) << "the first failed read releases every key";
        expectLatch(f.shifter.latch, kA);
        f.tick.tick();
        EXPECT_TRUE(f.rec.take().empty()) << "further failed reads send nothing";
        EXPECT_TRUE(f.tick.stickLost());
        EXPECT_FALSE(f.out.anyKeyHeld());
        // Back, still in gear 3: taken as at start-up, so gear 3 is pressed again.
        const Events again = f.run({kGear3});
        // With auto-centre the press follows seven releases, so the last event is the one to look
        // at, and back() needs a list that is not empty.
        ASSERT_FALSE(again.empty());
        EXPECT_EQ(again.back().input.dwFlags & keyevent::KeyUp, 0u);
        EXPECT_FALSE(f.tick.stickLost());
        // One step for losing the stick and one for its return; the second failed read adds none.
        EXPECT_EQ(f.tick.stickRevision(), revision + 2);
    }
}

TEST(GearStateMachine, WithReverseOffTheReverseKeyIsNeverSent) {
    // A zone 7 left with mixed signs is not switched off by the reverse-zone rule, and
    // contains the stick; with reverse off it counts for nothing.
    TickFixture f(Options{PressMode::PressAndHold, false, false, false, false});
    f.shifter.zones[kReverseZone] = Zone{60000, 50000, 60000, -2465};
    // The neutral tick's key-ups still include reverse's code 4; it is the key-down that must not
    // appear. kReverse counts as outside every zone here, so the latch stays kA.
    EXPECT_EQ(f.run({kNeutral, kGap, kReverse}), releaseAll());
    expectLatch(f.shifter.latch, kA);
    f.shifter.setReverseGear(true);
    EXPECT_EQ(f.run({kGap, kReverse}), (Events{E::scanDown(4)}));
}

TEST(GearStateMachine, ZoneEditingTicksLeaveTheLatchAndSendNothing) {
    TickFixture f;
    f.host.editing = true;
    // While editing, a tick still stores the sample and runs one edit step, but the zones do not
    // act. The latch therefore stays kA, and gear 3 is pressed on the first tick after editing
    // ends.
    EXPECT_TRUE(f.run({kNeutral, kGap, kGear3}).empty());
    EXPECT_EQ(f.host.editSteps, 3);
    expectLatch(f.shifter.latch, kA);
    EXPECT_EQ(f.shifter.sample.X, kGear3.x);
    f.host.editing = false;
    EXPECT_EQ(f.run({kGear3}), (Events{E::scanDown(8)}));
}

TEST(GearStateMachine, KeysLeftDownAreReleasedOnRequest) {
    TickFixture f(Options{PressMode::PressAndHold, true, true});
    f.run({kNeutral, kGap, kGear3});
    // The output keeps track of the keys that are down, so gear 3's key alone is released here,
    // not all seven.
    f.out.releaseHeldKeys();
    EXPECT_EQ(f.rec.take(), (Events{E::scanUp(8)}));
    // Back through the gap into neutral: nothing again in the gap, the neutral key in neutral.
    EXPECT_EQ(f.run({kGap, kNeutral}), (Events{E::scanDown(11)}));
    f.out.releaseHeldKeys();
    EXPECT_EQ(f.rec.take(), (Events{E::scanUp(11)}));
}

TEST(Tick, ReadsTheChosenDevice) {
    TickFixture f;
    f.shifter.setDeviceId(3);
    f.run({kNeutral});
    EXPECT_EQ(f.reader.lastDeviceId, 3);
}

TEST(Tick, ReadoutAndMarker) {
    struct Case {
        const char* name;
        StickSample s;
        std::string readout;
        std::int32_t left, top;
    };
    // The marker is each coordinate divided by 20, rounded, less 100: 1234 / 20 = 61.7 gives 62 -
    // 100 = -38. Exact halves go to the even neighbour: 50 / 20 = 2.5 gives 2, so -98, while 70 /
    // 20 = 3.5 gives 4, so -96. In the last sample field bit 0 is button 1 and bit 1 button 2;
    // 0xFC sets the remaining bits of the byte and adds no line.
    const Case cases[] = {
        {"button 2", {1234, 0, 0, 2}, "X:  1234\rY:  0\rButton 2 / 按钮2", -38, -100},
        {"both buttons",
         {0, 65535, 0, 3},
         "X:  0\rY:  65535\rButton 1 / 按钮1\rButton 2 / 按钮2",
         -100,
         3177},
        {"other button bits ignored", {10, 30, 0, 0xFC}, "X:  10\rY:  30", -100, -98},
        {"halves go to even", {50, 70, 0, 1}, "X:  50\rY:  70\rButton 1 / 按钮1", -98, -96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TickFixture f;
        f.reader.script.push_back(c.s);
        f.tick.tick();
        EXPECT_EQ(f.tick.readout(), c.readout);
        EXPECT_EQ(f.tick.markerLeft(), c.left);
        EXPECT_EQ(f.tick.markerTop(), c.top);
    }
}

} // namespace
} // namespace trelvane
