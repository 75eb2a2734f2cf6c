// The zone map, the zone selector and zone editing with the joystick.
#include "ui/Form2.h"

#include "engine/NumberReading.h"

#include <bit>
#include <cstdint>
#include <string>

namespace trelvane {

namespace {

// Zone numbers in texts carry one leading blank.
std::string zoneNumber(int index) {
    return " " + std::to_string(index);
}

// Bounds from a profile can lie anywhere in 32 bits: sums and differences are taken
// wide and stored back clamped.
std::int32_t clamp32(std::int64_t v) {
    return toInt32Saturated(static_cast<double>(v));
}

std::int32_t half(std::int64_t v) {
    return toInt32Saturated(static_cast<double>(v) * 0.5);
}

constexpr std::int64_t kTravelEnd = 65535;

struct Span {
    std::int32_t low, high;
};

// A zone dragged to `centre` keeps its size but stays within the stick's travel: a bound
// past either end would switch the zone off or give it mixed signs.
Span dragSpan(std::int64_t centre, std::int32_t halfSize) {
    std::int64_t low = centre - halfSize;
    std::int64_t high = centre + halfSize;
    if (low < 0) {
        high -= low;
        low = 0;
    }
    if (high > kTravelEnd) {
        low -= high - kTravelEnd;
        high = kTravelEnd;
    }
    return {clamp32(low < 0 ? 0 : low), clamp32(high)};
}

} // namespace

void Form2::refreshZoneMap() {
    m_shifter.applyReverseZoneRule();
    // One twip per 20 axis units. Only XMIN decides whether a zone is drawn; every zone
    // that can be drawn is placed, whatever comes before it.
    for (int i = 0; i < kZoneCount; ++i) {
        const Zone& z = m_shifter.zones[static_cast<std::size_t>(i)];
        ZoneLabel& label = m_zoneLabels[static_cast<std::size_t>(i)];
        ZoneLabel now = label;
        if (z.XMIN < 0) {
            now.visible = false;
        } else {
            now.visible = true;
            now.left = static_cast<float>(z.XMIN / 20.0);
            now.top = static_cast<float>(z.YMIN / 20.0);
            now.width = static_cast<float>((std::int64_t{z.XMAX} - z.XMIN) / 20.0);
            now.height = static_cast<float>((std::int64_t{z.YMAX} - z.YMIN) / 20.0);
        }
        // Editing refreshes on every tick: only a real change counts as one.
        if (!(now == label)) {
            label = now;
            touch(ViewArea::ZoneLabels);
        }
    }
}

void Form2::setReverseSelectorVisible(bool visible) {
    if (visible != m_reverseSelectorVisible) {
        m_reverseSelectorVisible = visible;
        touch(ViewArea::Selector);
    }
}

std::int16_t Form2::selectedGear() const {
    // A hidden "R" that is still selected counts.
    for (int i = 0; i < kZoneCount; ++i) {
        if (m_selectorSelected[static_cast<std::size_t>(i)]) {
            return static_cast<std::int16_t>(i);
        }
    }
    return 0;
}

void Form2::switchZoneEditing(bool on) {
    m_editing = on;
    touch(ViewArea::Options);
    touch(ViewArea::Selector);
    touch(ViewArea::Window);
    if (on) {
        // No gear key is sent while editing: none may stay down through it either.
        m_output.releaseHeldKeys();
        m_editInvalidShown = false;
        m_label2Zone = -2;
        m_windowHeight = 7200;
        m_selectorEnabled = true;
        m_selectorSelected.fill(false);
        setLabel3("Please select a gear...\r请选择一个档位……");
        message("Press and hold button 1 to drag GEZ");
    } else {
        m_windowHeight = 5000;
        m_selectorEnabled = false; // the selection stays as it was
        setLabel3("Modifying disabled.\r调整已关闭");
    }
}

void Form2::selectZone(int index) {
    m_selectorSelected.fill(false);
    m_selectorSelected[static_cast<std::size_t>(index)] = true;
    touch(ViewArea::Selector);
    const std::string n = zoneNumber(index);
    message("Press and hold joystick button 2 to draw effect zone of gear " + n + " ...");
    setLabel3("Resize Gear" + n + " zone.\r\n重定义" + n + "档区域。");
}

void Form2::redrawSelectedZone() {
    // A square 50 units on a side around the zone's old centre.
    Zone& z = m_shifter.zones[static_cast<std::size_t>(selectedGear())];
    const std::int32_t cx = half(std::int64_t{z.XMAX} + z.XMIN);
    const std::int32_t cy = half(std::int64_t{z.YMAX} + z.YMIN);
    z.XMIN = clamp32(std::int64_t{cx} - 25);
    z.XMAX = clamp32(std::int64_t{cx} + 25);
    z.YMIN = clamp32(std::int64_t{cy} - 25);
    z.YMAX = clamp32(std::int64_t{cy} + 25);
    refreshZoneMap();
}

void Form2::zoneEditStep() {
    const StickSample s = m_shifter.sample;
    const std::int64_t x = static_cast<std::int32_t>(s.X);
    const std::int64_t y = static_cast<std::int32_t>(s.Y);
    m_inEditingTick = true;
    // Only the first zone under the stick is named, dragged or measured.
    if (const unsigned under = m_shifter.zonesContaining(s); under == 0) {
        if (m_label2Zone != -1) {
            m_label2Zone = -1;
            setLabel2("Cursor is out of any zone.\r光标不在效果区内");
        }
    } else {
        const int i = std::countr_zero(under);
        if (m_label2Zone != i) {
            m_label2Zone = i;
            const std::string n = zoneNumber(i);
            setLabel2("Cursor is in zone " + n + "\r光标落在" + n + "档区内");
        }
        Zone& z = m_shifter.zones[static_cast<std::size_t>(i)];
        if ((s.Buttons & kButton1) != 0) {
            const Span xs = dragSpan(x, m_dragHalfWidth);
            const Span ys = dragSpan(y, m_dragHalfHeight);
            z.XMAX = xs.high;
            z.XMIN = xs.low;
            z.YMAX = ys.high;
            z.YMIN = ys.low;
        } else {
            m_dragHalfWidth = half(std::int64_t{z.XMAX} - z.XMIN);
            m_dragHalfHeight = half(std::int64_t{z.YMAX} - z.YMIN);
        }
        refreshZoneMap();
    }
    m_inEditingTick = false;
    if ((s.Buttons & kButton2) != 0) {
        growSelectedZone(s);
    }
}

void Form2::growSelectedZone(const StickSample& s) {
    Zone& z = m_shifter.zones[static_cast<std::size_t>(selectedGear())];
    // A switched-off zone (a hidden "R" still selected) is not grown: that would give
    // it mixed signs and an error message on every following editing tick.
    if (z.XMAX < 0 && z.XMIN < 0 && z.YMAX < 0 && z.YMIN < 0) {
        return;
    }
    const auto x = static_cast<std::int32_t>(s.X);
    const auto y = static_cast<std::int32_t>(s.Y);
    if (x < z.XMIN) {
        z.XMIN = x;
    }
    if (x > z.XMAX) {
        z.XMAX = x;
    }
    if (y < z.YMIN) {
        z.YMIN = y;
    }
    if (y > z.YMAX) {
        z.YMAX = y;
    }
}

} // namespace trelvane
