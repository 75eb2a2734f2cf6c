// v9module: the shifter state that exists once for the run (sample, zones, key tables,
// settings, latch), the option interlocks, the zone tests and Reset all.
#pragma once

#include "engine/Interfaces.h"

#include <array>
#include <cstdint>
#include <string>

namespace trelvane {

// Flags of the gear state machine are 16-bit: -1 true, 0 false.
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

constexpr int kZoneCount = 8;
constexpr int kNeutralZone = 0;
constexpr int kReverseZone = 7;

// The last joystick reading, in the field order and widths of JOYINFO.
struct StickSample {
    std::uint32_t X = 0;
    std::uint32_t Y = 0;
    std::uint32_t Z = 0;
    std::uint32_t Buttons = 0;
};

constexpr std::uint32_t kButton1 = 1;
constexpr std::uint32_t kButton2 = 2;

// One gear effect zone: inclusive bounds in raw axis units, in their stored order.
// All four negative means switched off (each value complemented).
struct Zone {
    std::int32_t XMAX = 0;
    std::int32_t XMIN = 0;
    std::int32_t YMAX = 0;
    std::int32_t YMIN = 0;

    friend bool operator==(const Zone&, const Zone&) = default;
};

// Zone 0 neutral, 1 to 6 the gears, 7 reverse.
using ZoneTable = std::array<Zone, kZoneCount>;

// The zones Reset all puts in place, which the generated default.cfg writes but for reverse:
// neutral across the middle, 1, 3, 5 along the top, 2, 4, 6 along the bottom, reverse just
// above the right end of 4.
constexpr ZoneTable kDefaultZones = [] {
    // Edge width, neutral top, full axis. Stored order: XMAX, XMIN, YMAX, YMIN.
    constexpr std::int32_t E = 5000, N = 30000, M = 65535;
    return ZoneTable{{
        {M, 0, M - N, N},
        {E, 0, E, 0},
        {E, 0, M, M - E},
        {M - 2 * E, 2 * E, E, 0},
        {M - 2 * E, 2 * E, M, M - E},
        {M, M - E, E, 0},
        {M, M - E, M, M - E},
        {M - 2 * E, M - 3 * E, M - E, M - 2 * E},
    }};
}();

struct KeyTables {
    std::array<std::int32_t, kZoneCount> ScanKeyTable{};    // DXGG0..DXGG7
    std::array<std::int16_t, kZoneCount> VirtualKeyTable{}; // LFSG0..LFSG7
};

enum class PressMode { PressAndHold, PressThenRelease };

// Where the gears go: keys, the buttons of the shifter device, or both. The values are the
// profile's.
enum class OutputKind { Keys = 0, Buttons = 1, Both = 2 };

struct ShifterSettings {
    std::int16_t DeviceId = 0;
    trelvane::PressMode PressMode = trelvane::PressMode::PressAndHold;
    bool AutoCentre = false;
    bool LfsMode = false;
    bool NeutralKey = false;
    bool NeutralKeyEnabled = true;
    bool ReverseGear = false;
    OutputKind Output = OutputKind::Keys;
};

inline bool sendsKeys(OutputKind o) {
    return o != OutputKind::Buttons;
}
inline bool sendsButtons(OutputKind o) {
    return o != OutputKind::Keys;
}

struct ShiftLatch {
    std::int16_t InsideZone = kFalse;
    std::int16_t FromNeutral = kTrue;
};

// The latch after start-up: outside every zone, as if coming from neutral.
constexpr ShiftLatch kStartLatch{kFalse, kTrue};

// "R GEZ is invalid..." shown when zone 7 holds values of mixed signs.
extern const char* const kInvalidReverseZoneMessage;

// The shifter's state, which exists once for the run, and the operations on it
// alone. Settings change only through the setters, which fire the option
// interlocks once when, and only when, the value changes.
class Shifter {
public:
    explicit Shifter(ShifterHost& host) : m_host(host) {}

    StickSample sample;
    ZoneTable zones{};
    KeyTables keys{};
    ShiftLatch latch;

    const ShifterSettings& settings() const { return m_settings; }
    // Counts the changes of the settings; it only grows.
    std::uint64_t settingsRevision() const { return m_settingsRevision; }

    void setDeviceId(std::int16_t id);
    void setPressMode(PressMode mode);
    void setAutoCentre(bool on);
    void setLfsMode(bool on);
    void setNeutralKey(bool on);
    void setNeutralKeyEnabled(bool on);
    void setReverseGear(bool on);
    void setOutput(OutputKind output);

    bool isInZone(int zone, const StickSample& s) const {
        const Zone& z = zones[static_cast<std::size_t>(zone)];
        // Signed 32-bit comparisons, as the bounds are.
        const auto x = static_cast<std::int32_t>(s.X);
        const auto y = static_cast<std::int32_t>(s.Y);
        return !(x < z.XMIN || x > z.XMAX || y < z.YMIN || y > z.YMAX);
    }
    // Bit i set when zone i contains the point; switched-off zones never do.
    unsigned zonesContaining(const StickSample& s) const {
        unsigned mask = 0;
        for (int i = 0; i < kZoneCount; ++i) {
            mask |= isInZone(i, s) ? 1u << i : 0u;
        }
        return mask;
    }
    bool isOutsideAllZones(const StickSample& s) const { return zonesContaining(s) == 0; }

    void loadZoneDefaults();
    void applyReverseZoneRule();
    void resetAll();

    ShifterHost& host() { return m_host; }

private:
    ShifterHost& m_host;
    ShifterSettings m_settings;
    std::uint64_t m_settingsRevision = 0;
};

// Complements every value of a zone, switching it on or off.
void switchZone(Zone& zone);

} // namespace trelvane
