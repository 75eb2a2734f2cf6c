/*
 * Feeds fitZones with made-up recorded stick places and checks the zones or the refusal that comes
 * back. Builders lay out round and square gates; accepted sets go through one checker that tests
 * the table's geometry, walks the straight way from neutral to each gear, and drives the real tick
 * cycle along it to see which keys go down. Refused sets are a good gate with a place or two
 * spoiled, and must name the step, the problem and any other step involved. The last test covers
 * placeOfSamples, which reduces several samples to one place.
 */
#include "engine/ZoneFitting.h"

#include "engine/Tick.h"
#include "platform/scripted/RecordingBackends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace trelvane {
namespace {

constexpr std::int32_t kEnd = 65535;
const StickPlace kCentre{32767, 32767};

// The place at `radius` from `centre` in the direction `degrees` (anticlockwise from the
// right, as the driver sees the stick: y grows downwards).
StickPlace around(StickPlace centre, double radius, double degrees) {
    // From kCentre with radius 25000 and direction 125, the cosine is -0.5736 and the sine 0.8192,
    // which gives (18428, 12288), up and to the left. Nothing is clamped, so the caller has to
    // choose a radius that stays within the travel.
    const double a = degrees * std::numbers::pi / 180.0;
    return StickPlace{static_cast<std::int32_t>(std::lround(centre.X + radius * std::cos(a))),
                      static_cast<std::int32_t>(std::lround(centre.Y - radius * std::sin(a)))};
}

// The six directions of an H on a round gate: 1, 3, 5 up-left, up, up-right; 2, 4, 6 below.
constexpr std::array<double, 6> kHDirections = {125, 235, 90, 270, 55, 305};

RecordedPlaces roundGate(StickPlace neutral, std::array<double, 6> radii, double turn = 0,
                         std::optional<std::pair<double, double>> reverse = std::nullopt) {
    RecordedPlaces p;
    p.Neutral = neutral;
    for (std::size_t i = 0; i < 6; ++i) {
        p.Gears[i] = around(neutral, radii[i], kHDirections[i] + turn);
    }
    if (reverse) {
        p.Reverse = around(neutral, reverse->first, reverse->second + turn);
    }
    return p;
}

RecordedPlaces evenRoundGate(double radius, double turn = 0,
                             std::optional<double> reverseDirection = std::nullopt) {
    std::optional<std::pair<double, double>> reverse;
    if (reverseDirection) {
        reverse = std::pair{radius, *reverseDirection};
    }
    return roundGate(kCentre, {radius, radius, radius, radius, radius, radius}, turn, reverse);
}

std::string text(const StickPlace& p) {
    return "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ")";
}

// Step 0 is neutral, 1 to 6 are the gears, kept at index step - 1, and 7 is reverse. Step 7
// dereferences the optional, so ask for it only when Reverse is set; the list from gearSteps keeps
// to that.
StickPlace placeOfStep(const RecordedPlaces& p, int step) {
    if (step == kNeutralZone) {
        return p.Neutral;
    }
    return step == kReverseZone ? *p.Reverse : p.Gears[static_cast<std::size_t>(step - 1)];
}

std::vector<int> gearSteps(const RecordedPlaces& p) {
    std::vector<int> steps = {1, 2, 3, 4, 5, 6};
    if (p.Reverse) {
        steps.push_back(kReverseZone);
    }
    return steps;
}

// Edges belong to the zone: ranges 0..100 and 100..200 overlap, 0..100 and 101..200 do not.
bool overlap(const Zone& a, const Zone& b) {
    return a.XMIN <= b.XMAX && b.XMIN <= a.XMAX && a.YMIN <= b.YMAX && b.YMIN <= a.YMAX;
}

void expectWithinTravel(const Zone& z, const std::string& what) {
    EXPECT_TRUE(0 <= z.XMIN && z.XMIN <= z.XMAX && z.XMAX <= kEnd) << what;
    EXPECT_TRUE(0 <= z.YMIN && z.YMIN <= z.YMAX && z.YMAX <= kEnd) << what;
}

// A shifter with the fitted zones, reverse on or off, and a tick cycle that records keys.
struct Rig {
    // The fitted table is stored after resetAll so that the reset cannot replace it, and the
    // reverse setting comes last because it can rewrite zone 7 of the table just stored.
    Rig(const ZoneTable& zones, bool reverse) {
        host.attach(shifter);
        shifter.resetAll();
        shifter.zones = zones;
        shifter.setReverseGear(reverse); // applies the reverse-zone rule, as a profile does
    }
    RecordingHost host;
    Shifter shifter{host};
    RecordingKeyInjector rec;
    ScriptedStickReader reader;
    KeyOutput out{shifter.settings(), rec, rec, &rec};
    TickCycle tick{shifter, reader, out};
};

// Points of the straight way from `from` to `to`, `step` units of length apart, the end
// included.
std::vector<StickPlace> wayPoints(StickPlace from, StickPlace to, double step) {
    const double dx = static_cast<double>(to.X) - from.X;
    const double dy = static_cast<double>(to.Y) - from.Y;
    const double length = std::hypot(dx, dy);
    std::vector<StickPlace> points;
    // For a length of 1200 and a step of 500 the points lie at 0, 500 and 1000, then the exact end
    // 200 further on. If both places are the same the loop does not run, so nothing is divided by
    // zero. The step must be above zero or the loop would not end.
    for (double d = 0; d < length; d += step) {
        points.push_back({static_cast<std::int32_t>(std::lround(from.X + dx * d / length)),
                          static_cast<std::int32_t>(std::lround(from.Y + dy * d / length))});
    }
    points.push_back(to);
    return points;
}

// Bit i of the result stands for zone i, so 1 means neutral alone and 1 << gear that gear alone.
// The casts need coordinates that are not negative.
unsigned zonesAt(const Shifter& s, const StickPlace& p) {
    return s.zonesContaining(
        StickSample{static_cast<std::uint32_t>(p.X), static_cast<std::uint32_t>(p.Y), 0, 0});
}

// Along the straight way from neutral to the gear, one unit of length at a time: neutral,
// then no zone for at least the gap, then the gear's zone alone. Before the gear, the way
// pushed kFitPathClearance - 1 further from neutral's height still enters no other gear.
void expectNeutralGapGear(const Shifter& s, const RecordedPlaces& p, int gear) {
    // The stage only moves forward, and each stage allows one zone mask. A step straight from
    // neutral into the gear keeps InNeutral and fails against 1; dropping out of the gear again
    // fails against the gear's bit. Returning at the first mismatch keeps one bad way from
    // reporting at every point.
    enum { InNeutral, InGap, InGear } stage = InNeutral;
    int gapPoints = 0;
    const StickPlace to = placeOfStep(p, gear);
    const std::int32_t outwards = to.Y < p.Neutral.Y ? -1 : 1;
    for (const StickPlace& at : wayPoints(p.Neutral, to, 1.0)) {
        const unsigned zones = zonesAt(s, at);
        if (stage == InNeutral && zones == 0) {
            stage = InGap;
        } else if (stage == InGap && zones != 0) {
            stage = InGear;
        }
        const unsigned want = stage == InNeutral ? 1u : stage == InGap ? 0u : 1u << gear;
        if (zones != want) {
            ADD_FAILURE() << "on the way to " << gear << " at " << text(at) << " zones " << zones;
            return;
        }
        gapPoints += stage == InGap ? 1 : 0;
        if (stage != InGear) {
            // The point is moved away from neutral's height, up for a gear above it and down for
            // one below, and clamped to the travel. Neutral and the target gear are masked out,
            // since touching either early is no fault here; any other bit is a gear the stick
            // could brush on its way.
            const StickPlace pushed{at.X,
                                    std::clamp(at.Y + outwards * (kFitPathClearance - 1), 0, kEnd)};
            const unsigned others = zonesAt(s, pushed) & ~(1u | 1u << gear);
            if (others != 0) {
                ADD_FAILURE() << "beside the way to " << gear << " at " << text(pushed) << " zones "
                              << others;
                return;
            }
        }
    }
    // A way that ended in the gap would have matched every mask above, so arriving in the gear has
    // to be checked separately.
    EXPECT_EQ(stage, InGear) << "gear " << gear;
    // Rounding to whole units can take a unit or two off either end of the stretch.
    EXPECT_GE(gapPoints, kFitGap - 2) << "gap on the way to " << gear;
}

// The real tick cycle driven from neutral to the gear `step` units at a time: the gear's
// key goes down, once, and no other key does.
void expectOnlyTheGearsKey(const ZoneTable& zones, bool reverse, const RecordedPlaces& p, int gear,
                           double step) {
    Rig rig(zones, reverse);
    const auto code =
        static_cast<std::uint16_t>(rig.shifter.keys.ScanKeyTable[static_cast<std::size_t>(gear)]);
    // wayPoints begins at neutral as well, so neutral is read twice. Reading it sets the latch,
    // and a later read in the gap is what allows the gear to press.
    rig.reader.push(static_cast<std::uint32_t>(p.Neutral.X),
                    static_cast<std::uint32_t>(p.Neutral.Y));
    for (const StickPlace& at : wayPoints(p.Neutral, placeOfStep(p, gear), step)) {
        rig.reader.push(static_cast<std::uint32_t>(at.X), static_cast<std::uint32_t>(at.Y));
    }
    while (!rig.reader.script.empty()) {
        rig.tick.tick();
    }
    // Key-ups are left out because neutral ticks send releases for the gears. The list must then
    // hold a single key-down, and the key must still be held at the end, so a press that was
    // released again fails too.
    std::vector<RecordedEvent> downs;
    for (const RecordedEvent& e : rig.rec.take()) {
        if ((e.input.dwFlags & keyevent::KeyUp) == 0) {
            downs.push_back(e);
        }
    }
    EXPECT_EQ(downs, std::vector<RecordedEvent>{RecordedEvent::scanDown(code)})
        << "gear " << gear << ", steps of " << step;
    EXPECT_TRUE(rig.out.isScanKeyHeld(code)) << "gear " << gear << ", steps of " << step;
}

// Every rule a fitted table meets, checked on its own terms.
void expectFitMeetsRules(const RecordedPlaces& p, const ZoneTable& zones) {
    const bool reverse = p.Reverse.has_value();
    // Within the travel, neutral a band across it through the neutral place.
    for (int i = 0; i < (reverse ? kZoneCount : kReverseZone); ++i) {
        expectWithinTravel(zones[static_cast<std::size_t>(i)], "zone " + std::to_string(i));
    }
    const Zone& band = zones[kNeutralZone];
    EXPECT_EQ(band.XMIN, 0);
    EXPECT_EQ(band.XMAX, kEnd);
    EXPECT_TRUE(band.YMIN + kFitBandHalf <= p.Neutral.Y && p.Neutral.Y + kFitBandHalf <= band.YMAX)
        << "band " << band.YMIN << ".." << band.YMAX;

    // With reverse off, zone 7 is switched off; switched on it is a zone like the others.
    ZoneTable on = zones;
    // switchZone changes the copy, so the overlap check covers zone 7 as it will be once reverse
    // is turned on, while the margin check further down reads the table as fitted.
    if (!reverse) {
        const Zone& r = zones[kReverseZone];
        EXPECT_TRUE(r.XMAX < 0 && r.XMIN < 0 && r.YMAX < 0 && r.YMIN < 0);
        switchZone(on[kReverseZone]);
        expectWithinTravel(on[kReverseZone], "reverse switched on");
    }
    for (int i = 0; i < kZoneCount; ++i) {
        for (int j = i + 1; j < kZoneCount; ++j) {
            EXPECT_FALSE(overlap(on[static_cast<std::size_t>(i)], on[static_cast<std::size_t>(j)]))
                << "zones " << i << " and " << j;
        }
    }

    // Every place well inside its zone: the margin from each edge the stick can pass.
    std::vector<int> steps = gearSteps(p);
    steps.insert(steps.begin(), kNeutralZone);
    for (int step : steps) {
        const StickPlace at = placeOfStep(p, step);
        const Zone& z = zones[static_cast<std::size_t>(step)];
        const std::string what = "step " + std::to_string(step) + " at " + text(at);
        const std::int32_t margin = step == kNeutralZone ? kFitBandHalf : kFitMargin;
        // The stick cannot pass an edge at 0 or kEnd, so no margin is asked for there. Gear 4 of
        // the square gate, for example, is at y 65000, just 535 units from the end.
        EXPECT_TRUE(z.XMIN == 0 || at.X - z.XMIN >= margin) << what;
        EXPECT_TRUE(z.XMAX == kEnd || z.XMAX - at.X >= margin) << what;
        EXPECT_TRUE(z.YMIN == 0 || at.Y - z.YMIN >= margin) << what;
        EXPECT_TRUE(z.YMAX == kEnd || z.YMAX - at.Y >= margin) << what;
    }

    // The ways from neutral, as the zone tests see them and as the state machine acts on
    // them: one read every 500 units, and at the largest step the gap is made for.
    // With reverse off, also with zone 7 switched on later without fitting it.
    const std::vector<bool> reverseSettings =
        reverse ? std::vector{true} : std::vector{false, true};
    for (const bool reverseSwitchedOn : reverseSettings) {
        Rig rig(zones, reverseSwitchedOn);
        for (int gear : gearSteps(p)) {
            SCOPED_TRACE("gear " + std::to_string(gear) +
                         (reverseSwitchedOn ? ", reverse on" : ", reverse off"));
            expectNeutralGapGear(rig.shifter, p, gear);
            expectOnlyTheGearsKey(zones, reverseSwitchedOn, p, gear, 500);
            // A stick that jumps from neutral into a gear with no read between them presses
            // nothing, so the step has to stay shorter than the gap. Ten units are kept back for
            // the rounding of points and edges.
            expectOnlyTheGearsKey(zones, reverseSwitchedOn, p, gear, kFitGap - 10);
        }
    }
}

struct AcceptedSet {
    const char* name;
    RecordedPlaces places;
};

std::vector<AcceptedSet> acceptedSets() {
    RecordedPlaces squareGate;
    squareGate.Neutral = kCentre;
    squareGate.Gears = {StickPlace{1500, 1200}, {1200, 64300}, {32767, 800},
                        {32000, 65000},         {64000, 1500}, {64200, 64000}};

    // Reverse just high enough above neutral, beside gear 1 at the left.
    RecordedPlaces tightHeight = evenRoundGate(25000);
    // The height adds up half the neutral band, one unit to be clear of its edge, the gap, and the
    // margin between the zone's edge and the place. One unit less is refused as NoRoomForGap.
    tightHeight.Reverse = StickPlace{2500, kCentre.Y - (kFitBandHalf + 1 + kFitGap + kFitMargin)};

    // Reverse just far enough beside gear 1 for both columns.
    RecordedPlaces tightSideways = evenRoundGate(25000);
    // The extra unit keeps the two columns from sharing an edge coordinate, which would count as
    // overlap. With gear 1 at x 18428, its margin reaches down to 18428 - kFitMargin and reverse's
    // reaches up to 18427 - kFitMargin.
    tightSideways.Reverse =
        StickPlace{tightSideways.Gears[0].X - (2 * kFitMargin + 1), kCentre.Y - 12500};

    return {
        {"square gate", squareGate},
        {"round gate", evenRoundGate(25000)},
        {"small round gate", evenRoundGate(20000)},
        {"round gate turned 5 degrees anticlockwise", evenRoundGate(25000, 5)},
        {"round gate turned 5 degrees clockwise", evenRoundGate(25000, -5)},
        {"uneven radii", roundGate(kCentre, {21000, 28000, 26500, 20000, 23000, 27000})},
        {"uneven radii, turned 3 degrees",
         roundGate(kCentre, {27000, 20500, 22000, 28000, 25000, 21000}, 3)},
        {"reverse beside gear 1", evenRoundGate(24000, 0, 155)},
        {"reverse beside gear 6", evenRoundGate(24000, 0, 330)},
        {"small round gate, reverse beside gear 1", evenRoundGate(20000, 0, 150)},
        {"wide round gate, reverse beside gear 6, turned", evenRoundGate(28000, -4, 330)},
        {"neutral off centre",
         roundGate(StickPlace{30500, 35200}, {22000, 24000, 23000, 25000, 22500, 24500}, 2,
                   std::pair{23000.0, 150.0})},
        {"reverse at the smallest height", tightHeight},
        {"reverse at the smallest distance sideways", tightSideways},
    };
}

TEST(ZoneFitting, AcceptedPlacesGiveZonesThatMeetEveryRule) {
    for (const AcceptedSet& set : acceptedSets()) {
        SCOPED_TRACE(set.name);
        const ZoneFit fit = fitZones(set.places);
        const auto* zones = std::get_if<ZoneTable>(&fit);
        if (zones == nullptr) {
            const FitRefusal& r = std::get<FitRefusal>(fit);
            ADD_FAILURE() << "refused: step " << r.step << " problem "
                          << static_cast<int>(r.problem) << " other " << r.otherStep;
            continue;
        }
        expectFitMeetsRules(set.places, *zones);
    }
}

TEST(ZoneFitting, ReverseOffIsSwitchedOffAsTheReverseRuleExpects) {
    const ZoneFit fit = fitZones(evenRoundGate(25000));
    ASSERT_TRUE(std::holds_alternative<ZoneTable>(fit));
    const ZoneTable& zones = std::get<ZoneTable>(fit);
    // Applying the rule once more with reverse off must change nothing, since zone 7 is already
    // negative. With reverse on it must give the same zone as switchZone, and neither setting may
    // raise a message.
    Rig off(zones, false);
    off.shifter.applyReverseZoneRule();
    EXPECT_EQ(off.shifter.zones, zones);
    Rig on(zones, true);
    Zone switchedOn = zones[kReverseZone];
    switchZone(switchedOn);
    EXPECT_EQ(on.shifter.zones[kReverseZone], switchedOn);
    EXPECT_TRUE(off.host.messages.empty());
    EXPECT_TRUE(on.host.messages.empty());
}

TEST(ZoneFitting, UnusablePlacesAreRefusedNamingTheStepAndWhy) {
    const RecordedPlaces good = evenRoundGate(25000);
    const StickPlace gear1 = good.Gears[0];
    // Changes one place of an accepted gate, so a refusal can only come from that change.
    auto with = [&](int step, StickPlace place) {
        RecordedPlaces p = good;
        if (step == kNeutralZone) {
            p.Neutral = place;
        } else if (step == kReverseZone) {
            p.Reverse = place;
        } else {
            p.Gears[static_cast<std::size_t>(step - 1)] = place;
        }
        return p;
    };
    constexpr std::int32_t kSmallestHeight = kFitBandHalf + 1 + kFitGap + kFitMargin;
    RecordedPlaces shallowGear3 = good;
    // Gear 3 is 8000 above neutral, while gear 1 is 12000 above but 27767 to the left, so the way
    // to gear 1 is too flat to clear gear 3's zone. The refusal names gear 1, whose way is
    // blocked, with gear 3 as the other step.
    shallowGear3.Gears[2] = StickPlace{kCentre.X, kCentre.Y - 8000};
    shallowGear3.Gears[0] = StickPlace{5000, kCentre.Y - 12000};

    struct Case {
        const char* name;
        RecordedPlaces places;
        FitRefusal expected;
    };
    // Several cases sit right at a limit: a height of exactly kFitBandHalf still counts as inside
    // the band, and a sideways distance of exactly 2 * kFitMargin is still too close. Reverse at
    // 168 degrees and radius 24000 is 4990 above neutral, clear of the band but too low for the
    // gap.
    const Case cases[] = {
        {"neutral beyond the travel",
         with(kNeutralZone, {70000, 32767}),
         {0, FitProblem::OutsideTravel}},
        {"gear 6 beyond the travel", with(6, {60000, -1}), {6, FitProblem::OutsideTravel}},
        {"gear 3 recorded where gear 1 is",
         with(3, {gear1.X + 300, gear1.Y - 200}),
         {3, FitProblem::SamePlace, 1}},
        {"reverse recorded where gear 6 is",
         with(kReverseZone, good.Gears[5]),
         {7, FitProblem::SamePlace, 6}},
        {"gear 4: the stick not moved", with(4, kCentre), {4, FitProblem::InsideNeutralBand}},
        {"gear 2 sideways of neutral",
         with(2, {5000, kCentre.Y + kFitBandHalf}),
         {2, FitProblem::InsideNeutralBand}},
        {"gear 5 a unit too near neutral's height",
         with(5, {50000, kCentre.Y - (kSmallestHeight - 1)}),
         {5, FitProblem::NoRoomForGap}},
        {"reverse too low beside gear 1",
         with(kReverseZone, around(kCentre, 24000, 168)),
         {7, FitProblem::NoRoomForGap}},
        {"gear 3 a unit too near gear 1 sideways",
         with(3, {gear1.X + 2 * kFitMargin, gear1.Y + 8000}),
         {3, FitProblem::TooClose, 1}},
        {"reverse straight above gear 1",
         with(kReverseZone, {gear1.X, gear1.Y - 6000}),
         {7, FitProblem::TooClose, 1}},
        {"the way to gear 1 runs through a shallow gear 3",
         shallowGear3,
         {1, FitProblem::PathCrossesZone, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneFit fit = fitZones(c.places);
        const auto* refusal = std::get_if<FitRefusal>(&fit);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->step, c.expected.step);
        EXPECT_EQ(refusal->problem, c.expected.problem);
        EXPECT_EQ(refusal->otherStep, c.expected.otherStep);
    }
}

TEST(ZoneFitting, ThePlaceOfSamplesIsTheMedianOfEachAxis) {
    constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        std::vector<StickSample> samples;
        std::optional<StickPlace> expected;
    };
    auto s = [](std::uint32_t x, std::uint32_t y) { return StickSample{x, y, 0, 0}; };
    // The axes are sorted separately, so the result need not be one of the samples: with three, x
    // 1010 comes from the second and y 2002 from the third. With four, the x values 10, 20, 30,
    // 1000 give 25 from the middle two, where a mean would give 265. A value too large for a
    // signed 32-bit coordinate is held at the maximum.
    const Case cases[] = {
        {"no sample", {}, std::nullopt},
        {"one sample", {s(100, 200)}, StickPlace{100, 200}},
        {"three, one stray in x",
         {s(1000, 2000), s(1010, 2005), s(60000, 2002)},
         StickPlace{1010, 2002}},
        {"five, a stray in each axis",
         {s(30000, 4000), s(0, 4100), s(30100, 4050), s(30050, 65535), s(29900, 3950)},
         StickPlace{30000, 4050}},
        {"four: half-way between the middle two",
         {s(10, 7), s(1000, 1), s(30, 3), s(20, 5)},
         StickPlace{25, 4}},
        {"beyond 32 bits signed",
         {s(kHuge, 5)},
         StickPlace{std::numeric_limits<std::int32_t>::max(), 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeOfSamples(c.samples), c.expected);
    }
}

} // namespace
} // namespace trelvane
