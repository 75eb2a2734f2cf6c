/*
 * Checks the shifter's stick zones, its option setters and its full reset by changing a Shifter
 * and reading back its public state. A RecordingHost stands in for the user interface: the shifter
 * calls it, and it keeps the messages, refresh count, device ID field and reverse selector state
 * that the tests compare. Each host is attached to its shifter before any zone, option or reset
 * call. Counters are cleared after set-up, so expected numbers cover only the step under test.
 */
#include "engine/v9module.h"
#include "platform/null/NullBackends.h"
#include "platform/scripted/RecordingBackends.h"

#include <gtest/gtest.h>

#include <functional>

namespace trelvane {
namespace {

// Gives each test a shifter already reset to its defaults. The reset itself causes one refresh and
// one device ID change, so both counters return to zero before the test body runs.
class ShifterState : public ::testing::Test {
protected:
    ShifterState() {
        host.attach(shifter);
        shifter.resetAll();
        host.refreshCount = 0;
        host.deviceIdChanges = 0;
    }
    // Must stay declared before the shifter: members are built in declaration order, and the
    // shifter's constructor takes this host.
    RecordingHost host;
    Shifter shifter{host};
};

// Builds a sample from a position alone; the other two fields, the last of which is Buttons, stay
// zero.
StickSample at(std::uint32_t x, std::uint32_t y) {
    return StickSample{x, y, 0, 0};
}

TEST_F(ShifterState, DefaultZonesAndTheirEdges) {
    // Zone values are listed as XMAX, XMIN, YMAX, YMIN. A switched-off zone holds the bitwise
    // complement of each bound, so 55535 becomes -55536, and complementing again restores it
    // exactly.
    const Zone off7{~55535, ~50535, ~60535, ~55535};
    EXPECT_EQ(shifter.zones[7], off7);
    EXPECT_EQ(shifter.zones[7].XMIN, -50536);
    EXPECT_EQ(shifter.zones[7].XMAX, -55536);
    EXPECT_EQ(shifter.zones[7].YMIN, -55536);
    EXPECT_EQ(shifter.zones[7].YMAX, -60536);

    struct Case {
        const char* name;
        StickSample s;
        int zone;
        bool inside;
    };
    // Bounds are inclusive on both sides. Neutral spans Y 30000 to 35535, so both of those match
    // while 29999 does not; gear 3 spans X 10000 to 55535 and ends at Y 5000.
    const Case cases[] = {
        {"origin in gear 1", at(0, 0), 1, true},
        {"centre in neutral", at(32767, 32767), 0, true},
        {"neutral top edge", at(100, 30000), 0, true},
        {"neutral bottom edge", at(100, 35535), 0, true},
        {"neutral right edge", at(65535, 32000), 0, true},
        {"just above neutral", at(100, 29999), 0, false},
        {"gear 3 left edge", at(10000, 0), 3, true},
        {"gear 3 right edge", at(55535, 5000), 3, true},
        {"right of gear 3", at(55536, 0), 3, false},
        {"below gear 3", at(20000, 5001), 3, false},
        {"switched-off reverse", at(52000, 58000), 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shifter.isInZone(c.zone, c.s), c.inside);
    }
    // Y 20000 lies in the gap between the upper gears, which end at 5000, and neutral, which
    // starts at 30000.
    EXPECT_TRUE(shifter.isOutsideAllZones(at(32767, 20000)));
    EXPECT_FALSE(shifter.isOutsideAllZones(at(0, 0)));
    EXPECT_TRUE(shifter.isOutsideAllZones(at(52000, 58000))); // reverse is off

    shifter.setReverseGear(true);
    // Y 60535 is the edge shared by gear 4 and reverse, so with reverse on both zones claim the
    // same sample. Code that picks a single zone cannot rely on the zones being disjoint.
    EXPECT_TRUE(shifter.isInZone(4, at(52000, 60535)));
    EXPECT_TRUE(shifter.isInZone(7, at(52000, 60535)));
    EXPECT_FALSE(shifter.isOutsideAllZones(at(52000, 58000)));
}

TEST_F(ShifterState, InvertedAndSignedBoundsNeverCrashOrMatch) {
    // X 150 is above XMAX 100 and below XMIN 200, so it fails both X tests although Y 100 is
    // within 50 to 300.
    shifter.zones[1] = {100, 200, 300, 50}; // XMAX < XMIN
    EXPECT_FALSE(shifter.isInZone(1, at(150, 100)));
    // The sample's coordinates are unsigned, but the bounds must be compared as signed. Read as
    // unsigned, the minimum of -2147483648 would become 2147483648 and shut out every stick
    // position.
    shifter.zones[2] = {2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1};
    EXPECT_TRUE(shifter.isInZone(2, at(65535, 0)));
}

// Four non-negative bounds count as switched on and four negative ones as switched off; the rule
// complements them only when that state differs from the option. Mixed signs leave the zone as it
// is and produce one message, yet the selector still follows the option.
TEST_F(ShifterState, ReverseZoneRule) {
    struct Case {
        const char* name;
        Zone before;
        bool reverseOn;
        Zone after;
        bool message;
    };
    const Zone on{55535, 50535, 60535, 55535};
    const Zone off{~55535, ~50535, ~60535, ~55535};
    const Zone mixed{-200, 100, 400, 300};
    // Complementing rather than negating keeps zero usable: ~0 is -1, which reads as off, whereas
    // -0 would still look switched on.
    const Case cases[] = {
        {"on and wanted", on, true, on, false},
        {"off and wanted on", off, true, on, false},
        {"on and wanted off", on, false, off, false},
        {"off and wanted off", off, false, off, false},
        {"mixed, reverse on", mixed, true, mixed, true},
        {"mixed, reverse off", mixed, false, mixed, true},
        {"zeros count as on", Zone{0, 0, 0, 0}, false, Zone{-1, -1, -1, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost h;
        Shifter s(h);
        h.attach(s);
        s.loadZoneDefaults();
        const ZoneTable others = s.zones;
        // Set the option before the zone so that its own refresh is not counted.
        s.setReverseGear(c.reverseOn);
        h.messages.clear();
        // Has to follow setReverseGear, which rewrites zone 7 itself and would otherwise alter the
        // bounds under test.
        s.zones[7] = c.before;
        s.applyReverseZoneRule();
        EXPECT_EQ(s.zones[7], c.after);
        EXPECT_EQ(h.reverseSelectorVisible, c.reverseOn);
        // Zones 0 to 6 must come through untouched.
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(s.zones[i], others[i]);
        }
        if (c.message) {
            ASSERT_EQ(h.messages.size(), 1u);
            EXPECT_EQ(h.messages[0], "R GEZ is invalid, please check the last loaded .cfg.\r\r"
                                     "R档GEZ数据有误，请检查最后次载入的.cfg文件。");
        } else {
            EXPECT_TRUE(h.messages.empty());
        }
    }
}

TEST_F(ShifterState, ReverseGearSwitchesZoneSevenBothWays) {
    shifter.setReverseGear(true);
    EXPECT_EQ(shifter.zones[7], (Zone{55535, 50535, 60535, 55535}));
    EXPECT_TRUE(host.reverseSelectorVisible);
    shifter.setReverseGear(false);
    EXPECT_EQ(shifter.zones[7], (Zone{-55536, -50536, -60536, -55536}));
    EXPECT_FALSE(host.reverseSelectorVisible);
    // One refresh for each of the two real changes.
    EXPECT_EQ(host.refreshCount, 2);
}

// Each row runs setup, clears the refresh count, runs change and then compares six settings. A new
// shifter starts with press-and-hold, the neutral key enabled and the other options off, so a
// row's setup names only what differs.
TEST_F(ShifterState, OptionInterlocks) {
    struct Case {
        const char* name;
        std::function<void(Shifter&)> setup;
        std::function<void(Shifter&)> change;
        ShifterSettings expected;
        int refreshes;
    };
    auto settings = [](PressMode p, bool autoC, bool lfs, bool nKey, bool nEnabled, bool rev) {
        ShifterSettings s;
        s.PressMode = p;
        s.AutoCentre = autoC;
        s.LfsMode = lfs;
        s.NeutralKey = nKey;
        s.NeutralKeyEnabled = nEnabled;
        s.ReverseGear = rev;
        return s;
    };
    const auto hold = PressMode::PressAndHold;
    const auto ptr = PressMode::PressThenRelease;
    const Case cases[] = {
        {"LFS on selects hold and clears the neutral key",
         [&](Shifter& s) {
             s.setPressMode(ptr);
             s.setNeutralKey(true);
         },
         [](Shifter& s) { s.setLfsMode(true); }, settings(hold, false, true, false, true, false),
         0},
        {"LFS off restores neither",
         [&](Shifter& s) {
             s.setPressMode(ptr);
             s.setNeutralKey(true);
             s.setLfsMode(true);
         },
         [](Shifter& s) { s.setLfsMode(false); }, settings(hold, false, false, false, true, false),
         0},
        {"later changes after LFS are not undone", [](Shifter& s) { s.setLfsMode(true); },
         [&](Shifter& s) {
             // LFS mode acts only at the moment it is switched on; it does not lock the press mode
             // or neutral key afterwards.
             s.setPressMode(ptr);
             s.setNeutralKey(true);
         },
         settings(ptr, false, true, true, true, false), 0},
        {"auto-centre on clears and disables the neutral key",
         [](Shifter& s) { s.setNeutralKey(true); }, [](Shifter& s) { s.setAutoCentre(true); },
         settings(hold, true, false, false, false, false), 0},
        {"auto-centre off enables but leaves the neutral key off",
         [](Shifter& s) {
             // The key is set first so that switching auto-centre on has something to clear;
             // switching it off then enables the key again without restoring its value.
             s.setNeutralKey(true);
             s.setAutoCentre(true);
         },
         [](Shifter& s) { s.setAutoCentre(false); },
         settings(hold, false, false, false, true, false), 0},
        {"neutral key may still be set while disabled", [](Shifter& s) { s.setAutoCentre(true); },
         [](Shifter& s) { s.setNeutralKey(true); }, settings(hold, true, false, true, false, false),
         0},
        {"setting a value it already has fires nothing",
         [](Shifter& s) {
             s.setNeutralKey(true);
             s.setPressMode(PressMode::PressThenRelease);
         },
         [](Shifter& s) {
             // These three options are already off. If the setters acted anyway, setReverseGear
             // would add a refresh and break the expected count of zero.
             s.setLfsMode(false);
             s.setAutoCentre(false);
             s.setReverseGear(false);
         },
         settings(ptr, false, false, true, true, false), 0},
        {"reverse gear refreshes the zone map", [](Shifter&) {},
         [](Shifter& s) { s.setReverseGear(true); },
         settings(hold, false, false, false, true, true), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost h;
        Shifter s(h);
        h.attach(s);
        s.loadZoneDefaults();
        c.setup(s);
        h.refreshCount = 0;
        c.change(s);
        const ShifterSettings& got = s.settings();
        EXPECT_EQ(got.PressMode, c.expected.PressMode);
        EXPECT_EQ(got.AutoCentre, c.expected.AutoCentre);
        EXPECT_EQ(got.LfsMode, c.expected.LfsMode);
        EXPECT_EQ(got.NeutralKey, c.expected.NeutralKey);
        EXPECT_EQ(got.NeutralKeyEnabled, c.expected.NeutralKeyEnabled);
        EXPECT_EQ(got.ReverseGear, c.expected.ReverseGear);
        EXPECT_EQ(h.refreshCount, c.refreshes);
    }
}

// Builds its own objects because the fixture has already reset its shifter and cleared the
// counters. Reverse is off from the start, so switching it off changes nothing and only the final
// refresh remains.
TEST(ResetAll, AtStartUpFiresNoInterlockAndRefreshesOnce) {
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    shifter.resetAll();
    EXPECT_EQ(host.refreshCount, 1);
    EXPECT_EQ(host.deviceIdField, "0");
    EXPECT_EQ(host.deviceIdChanges, 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(host.reverseSelectorVisible);
    EXPECT_EQ(shifter.keys.ScanKeyTable, (std::array<std::int32_t, 8>{11, 10, 9, 8, 7, 6, 5, 4}));
    EXPECT_EQ(shifter.keys.VirtualKeyTable,
              (std::array<std::int16_t, 8>{0x30, 0x39, 0x38, 0x37, 0x36, 0x35, 0x34, 0x33}));
    EXPECT_EQ(shifter.zones[0], (Zone{65535, 0, 35535, 30000}));
    EXPECT_EQ(shifter.zones[7], (Zone{-55536, -50536, -60536, -55536}));
}

TEST(ResetAll, RestoresEverythingButLatchAndSample) {
    struct Case {
        const char* name;
        Zone zone7Before;
        int messages;
    };
    // Both rows end with the default zone 7. In the mixed row, switching reverse off meets the old
    // bounds and reports them, which shows that the default zones are loaded after that step;
    // loading them earlier would lose the message.
    const Case cases[] = {
        {"reverse on, zone 7 switched on", Zone{55535, 50535, 60535, 55535}, 0},
        {"reverse on, zone 7 mixed: step 8 reports it", Zone{-200, 100, 400, 300}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Shifter s(host);
        host.attach(s);
        s.resetAll();
        s.setDeviceId(5);
        // Moves the field away from "0" so that the later check proves the reset wrote it.
        host.deviceIdField = "5";
        s.setPressMode(PressMode::PressThenRelease);
        // Also disables the neutral key, so the reset has to enable it again.
        s.setAutoCentre(true);
        s.setReverseGear(true);
        s.keys.ScanKeyTable[3] = 99;
        s.keys.VirtualKeyTable[3] = 99;
        s.zones[2] = Zone{1, 2, 3, 4};
        // Assigned after setReverseGear, which would otherwise overwrite it.
        s.zones[7] = c.zone7Before;
        s.latch = ShiftLatch{kTrue, kFalse};
        s.sample = StickSample{1, 2, 3, 4};
        host.messages.clear();
        host.refreshCount = 0;

        s.resetAll();

        EXPECT_EQ(host.messages.size(), static_cast<std::size_t>(c.messages));
        // One more than at start-up, because reverse really goes from on to off here.
        EXPECT_EQ(host.refreshCount, 2); // step 8 and step 10
        const ShifterSettings& st = s.settings();
        EXPECT_EQ(st.DeviceId, 0);
        EXPECT_EQ(host.deviceIdField, "0");
        EXPECT_EQ(st.PressMode, PressMode::PressAndHold);
        EXPECT_FALSE(st.AutoCentre);
        EXPECT_TRUE(st.NeutralKeyEnabled);
        EXPECT_FALSE(st.ReverseGear);
        EXPECT_EQ(s.keys.ScanKeyTable[3], 8);
        EXPECT_EQ(s.keys.VirtualKeyTable[3], 0x37);
        EXPECT_EQ(s.zones[2], (Zone{5000, 0, 65535, 60535}));
        EXPECT_EQ(s.zones[7], (Zone{-55536, -50536, -60536, -55536}));
        // The latch and the last sample keep the values assigned before the reset.
        EXPECT_EQ(s.latch.InsideZone, kTrue);
        EXPECT_EQ(s.latch.FromNeutral, kFalse);
        EXPECT_EQ(s.sample.Buttons, 4u);
    }
}

} // namespace
} // namespace trelvane
