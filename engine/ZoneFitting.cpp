// ZoneFitting: the zones fitted to recorded places, and the place of a few samples.
#include "engine/ZoneFitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace trelvane {

namespace {

constexpr std::int64_t kTravelEnd = 65535;
// Depths are counted from the neutral place's height: the band reaches kFitBandHalf or
// more, the gap lies beyond it, and a gear's zone starts at its edge depth.
constexpr std::int64_t kShallowestEdge = kFitBandHalf + 1 + kFitGap;
constexpr std::int64_t kSmallestDepth = kShallowestEdge + kFitMargin;

std::uint32_t medianOf(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const std::uint64_t low = values[(n - 1) / 2];
    const std::uint64_t high = values[n / 2];
    return static_cast<std::uint32_t>((low + high) / 2);
}

std::int32_t toPlaceCoordinate(std::uint32_t value) {
    // Beyond 32 bits signed it is outside the travel all the same.
    return static_cast<std::int32_t>(
        std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

bool insideTravel(const StickPlace& p) {
    return p.X >= 0 && p.X <= kTravelEnd && p.Y >= 0 && p.Y <= kTravelEnd;
}

enum class Row { Upper, Lower };

// A gear step as the fitting sees it.
struct Gear {
    int step = 0;
    StickPlace place;
    Row row = Row::Upper;
    std::int64_t depth = 0; // distance of its height from the neutral place's height
    std::int64_t edge = 0;  // depth of its zone's inner edge
    std::int64_t left = 0;  // its column, inclusive
    std::int64_t right = 0;
};

std::int64_t distanceSquared(const StickPlace& a, const StickPlace& b) {
    const std::int64_t dx = std::int64_t{a.X} - b.X;
    const std::int64_t dy = std::int64_t{a.Y} - b.Y;
    return dx * dx + dy * dy;
}

// The checks of one gear step against the neutral place and the steps before it.
std::optional<FitRefusal> checkStep(const Gear& gear, const std::vector<Gear>& before) {
    if (gear.depth <= kFitBandHalf) {
        return FitRefusal{gear.step, FitProblem::InsideNeutralBand};
    }
    if (gear.depth < kSmallestDepth) {
        return FitRefusal{gear.step, FitProblem::NoRoomForGap};
    }
    constexpr std::int64_t kApart = 2 * std::int64_t{kFitMargin};
    for (const Gear& other : before) {
        if (distanceSquared(gear.place, other.place) < kApart * kApart) {
            return FitRefusal{gear.step, FitProblem::SamePlace, other.step};
        }
        // Neighbours in a row split it half-way, and each needs the margin on its side of
        // the split: the split's own unit of width goes to one of them.
        if (other.row == gear.row &&
            std::abs(std::int64_t{gear.place.X} - other.place.X) <= kApart) {
            return FitRefusal{gear.step, FitProblem::TooClose, other.step};
        }
    }
    return std::nullopt;
}

// Splits a row into columns half-way between neighbours, the outer ones reaching the ends.
void placeColumns(std::vector<Gear*>& row) {
    std::sort(row.begin(), row.end(),
              [](const Gear* a, const Gear* b) { return a->place.X < b->place.X; });
    for (std::size_t i = 0; i < row.size(); ++i) {
        row[i]->left = i == 0 ? 0 : row[i - 1]->right + 1;
        if (i + 1 == row.size()) {
            row[i]->right = kTravelEnd;
        } else {
            const std::int64_t x = row[i]->place.X;
            row[i]->right = x + (row[i + 1]->place.X - x - 1) / 2;
        }
    }
}

// Pushes the edges of the columns that the straight way from neutral to `gear` crosses
// deep enough that the way passes under them with the clearance; refuses when a zone
// would lose its margin.
std::optional<FitRefusal> clearWay(const StickPlace& neutral, const Gear& gear,
                                   std::vector<Gear*>& row) {
    const double dx = static_cast<double>(gear.place.X) - neutral.X;
    for (Gear* other : row) {
        if (other == &gear) {
            continue;
        }
        // The way's x at which it leaves the other column towards the gear.
        double leave = 0;
        if (dx > 0 && other->right >= neutral.X && other->right < gear.place.X) {
            leave = static_cast<double>(other->right) + 0.5;
        } else if (dx < 0 && other->left <= neutral.X && other->left > gear.place.X) {
            leave = static_cast<double>(other->left) - 0.5;
        } else {
            continue;
        }
        const double deepest = static_cast<double>(gear.depth) * (leave - neutral.X) / dx;
        const auto needed = static_cast<std::int64_t>(std::ceil(deepest)) + kFitPathClearance;
        if (needed <= other->edge) {
            continue;
        }
        if (needed > other->depth - kFitMargin) {
            return FitRefusal{gear.step, FitProblem::PathCrossesZone, other->step};
        }
        other->edge = needed;
    }
    return std::nullopt;
}

Zone gearZone(const StickPlace& neutral, const Gear& g) {
    Zone z;
    z.XMIN = static_cast<std::int32_t>(g.left);
    z.XMAX = static_cast<std::int32_t>(g.right);
    if (g.row == Row::Upper) {
        z.YMIN = 0;
        z.YMAX = static_cast<std::int32_t>(neutral.Y - g.edge);
    } else {
        z.YMIN = static_cast<std::int32_t>(neutral.Y + g.edge);
        z.YMAX = static_cast<std::int32_t>(kTravelEnd);
    }
    return z;
}

} // namespace

std::optional<StickPlace> placeOfSamples(std::span<const StickSample> samples) {
    if (samples.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> xs;
    std::vector<std::uint32_t> ys;
    for (const StickSample& s : samples) {
        xs.push_back(s.X);
        ys.push_back(s.Y);
    }
    return StickPlace{toPlaceCoordinate(medianOf(xs)), toPlaceCoordinate(medianOf(ys))};
}

ZoneFit fitZones(const RecordedPlaces& places) {
    const StickPlace& neutral = places.Neutral;
    if (!insideTravel(neutral)) {
        return FitRefusal{kNeutralZone, FitProblem::OutsideTravel};
    }
    std::vector<Gear> gears;
    gears.reserve(kZoneCount - 1);
    auto addStep = [&](int step, const StickPlace& place) -> std::optional<FitRefusal> {
        if (!insideTravel(place)) {
            return FitRefusal{step, FitProblem::OutsideTravel};
        }
        Gear g;
        g.step = step;
        g.place = place;
        g.row = place.Y < neutral.Y ? Row::Upper : Row::Lower;
        g.depth = std::abs(std::int64_t{place.Y} - neutral.Y);
        if (auto refusal = checkStep(g, gears)) {
            return refusal;
        }
        // Half-way to the neutral place's height when band and gap leave room for it.
        g.edge = std::clamp(g.depth / 2, kShallowestEdge, g.depth - kFitMargin);
        gears.push_back(g);
        return std::nullopt;
    };
    for (int gear = 1; gear <= 6; ++gear) {
        if (auto refusal = addStep(gear, places.Gears[static_cast<std::size_t>(gear - 1)])) {
            return *refusal;
        }
    }
    if (places.Reverse) {
        if (auto refusal = addStep(kReverseZone, *places.Reverse)) {
            return *refusal;
        }
    }

    std::vector<Gear*> upper;
    std::vector<Gear*> lower;
    for (Gear& g : gears) {
        (g.row == Row::Upper ? upper : lower).push_back(&g);
    }
    placeColumns(upper);
    placeColumns(lower);
    for (const Gear& g : gears) {
        if (auto refusal = clearWay(neutral, g, g.row == Row::Upper ? upper : lower)) {
            return *refusal;
        }
    }

    // The band reaches a quarter of the way to the row's nearest gear, and always leaves
    // the gap before the row's shallowest edge; without a gear on one side it reaches the
    // end of the travel there.
    auto bandReach = [](const std::vector<Gear*>& row, std::int64_t toEnd) {
        if (row.empty()) {
            return toEnd;
        }
        std::int64_t nearest = row.front()->depth;
        std::int64_t shallowest = row.front()->edge;
        for (const Gear* g : row) {
            nearest = std::min(nearest, g->depth);
            shallowest = std::min(shallowest, g->edge);
        }
        return std::clamp(nearest / 4, std::int64_t{kFitBandHalf}, shallowest - 1 - kFitGap);
    };
    const std::int64_t up = bandReach(upper, neutral.Y);
    const std::int64_t down = bandReach(lower, kTravelEnd - neutral.Y);

    ZoneTable zones{};
    zones[kNeutralZone] =
        Zone{static_cast<std::int32_t>(kTravelEnd), 0, static_cast<std::int32_t>(neutral.Y + down),
             static_cast<std::int32_t>(neutral.Y - up)};
    for (const Gear& g : gears) {
        zones[static_cast<std::size_t>(g.step)] = gearZone(neutral, g);
    }
    if (!places.Reverse) {
        // Beside the band in the gap, on the side with gears, at the far end from neutral.
        const bool right = neutral.X < kTravelEnd / 2;
        const auto x = static_cast<std::int32_t>(right ? kTravelEnd - 1 : 0);
        const auto y =
            static_cast<std::int32_t>(upper.empty() ? neutral.Y + down + 1 : neutral.Y - up - 2);
        Zone parked{x + 1, x, y + 1, y};
        switchZone(parked);
        zones[kReverseZone] = parked;
    }
    return zones;
}

} // namespace trelvane
