// ZoneFitting: gear zones fitted to the places where the driver put the stick, for the
// set-up walk: one place for neutral, gears 1 to 6 and, with reverse on, reverse.
#pragma once

#include "engine/v9module.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace trelvane {

// A point of the stick's travel in raw axis units (0 to 65535, y growing downwards).
struct StickPlace {
    std::int32_t X = 0;
    std::int32_t Y = 0;

    friend bool operator==(const StickPlace&, const StickPlace&) = default;
};

// The place of a few samples taken while the stick was held still: the median of each axis,
// so one stray reading moves it not at all (with three samples or more). Nothing without a
// sample.
std::optional<StickPlace> placeOfSamples(std::span<const StickSample> samples);

// One place per step of the walk.
struct RecordedPlaces {
    StickPlace Neutral;
    std::array<StickPlace, 6> Gears;   // gears 1 to 6
    std::optional<StickPlace> Reverse; // only with reverse on
};

// The rules every fitted table meets, in axis units.
//
// Rows. A gear recorded above the neutral place is in the upper row, below it in the lower
// row. The neutral zone is a band across the whole width through the neutral place; the
// gear zones of a row run from their inner edge out to the end of the travel, side by side,
// each row's zones together covering its whole width, split half-way between neighbours.
//
// Margin. Each recorded gear place lies at least kFitMargin inside every edge of its zone
// that is not at the end of the travel (the stick cannot pass that one); the neutral place
// at least kFitBandHalf inside the band's edges. Towards neutral a gear's margin is half
// the place's distance from the neutral place's height whenever the band, the gap and the
// ways to the other gears leave room for it, so that a gear is still taken when the stick
// is not pushed as far as when it was recorded.
inline constexpr std::int32_t kFitMargin = 2500;
// Gap. On the straight way from the neutral place to each gear the stick passes at least
// kFitGap units in no zone before it enters the gear's zone, and enters no other zone.
// The gear's key goes down only after a tick that saw the stick in no zone, so a stick
// must not cross the gap between two reads: at 2000 units per 1 ms tick it would cross
// the whole travel in 33 ms, faster than a hand shifts. The gap is usually wider: a
// quarter of the way to the nearest gear of the row, or more.
inline constexpr std::int32_t kFitGap = 2000;
// The neutral band reaches at least this far above and below the neutral place: a stick
// going from one row to the other crosses at least kFitGap units of neutral, and so
// passes neutral on its way as the state machine needs.
inline constexpr std::int32_t kFitBandHalf = 1000;
// Another gear's zone stays this far (in depth from the neutral place) from the straight
// way to a gear, so that a hand that strays a little from the straight line still enters
// no other gear on its way.
inline constexpr std::int32_t kFitPathClearance = 2000;

// Why a step's place cannot be used; the walk asks for that step again.
enum class FitProblem {
    // A coordinate beyond 0 to 65535.
    OutsideTravel,
    // No higher or lower than the neutral place by more than kFitBandHalf: in the neutral
    // band (the stick was not moved, or moved sideways).
    InsideNeutralBand,
    // Too near the neutral place's height to leave room for the band, the gap and the
    // margin.
    NoRoomForGap,
    // Where an earlier step was recorded (closer than 2 * kFitMargin).
    SamePlace,
    // In the same row as an earlier step and too near it sideways for both zones to hold
    // their places with the margin.
    TooClose,
    // The straight way from neutral to this gear runs through another gear's zone, which
    // cannot give way without losing its own margin.
    PathCrossesZone,
};

// Steps are named by their zone number: 0 neutral, 1 to 6 the gears, 7 reverse.
struct FitRefusal {
    int step = 0;
    FitProblem problem = FitProblem::OutsideTravel;
    // The step it clashes with (SamePlace, TooClose, PathCrossesZone), otherwise -1.
    int otherStep = -1;

    friend bool operator==(const FitRefusal&, const FitRefusal&) = default;
};

// Zone 7 with reverse off is the switched-off form (every bound complemented, as
// switchZone makes it) of a 2 by 2 square in the gap beside the neutral band at the end of
// the travel farther from the neutral place: switched on later, it overlaps no zone and
// lies on no straight way to a gear.
using ZoneFit = std::variant<ZoneTable, FitRefusal>;

// The zones for the recorded places, or why a step cannot be used. The steps are checked in
// the walk's order (neutral, gears 1 to 6, reverse), each against those before it; then the
// straight ways from neutral, gear by gear; the first problem found is the answer.
ZoneFit fitZones(const RecordedPlaces& places);

} // namespace trelvane
