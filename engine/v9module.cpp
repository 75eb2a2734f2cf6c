// v9module: the shifter state, its interlocks, the zone defaults and tests, Reset all.
#include "engine/v9module.h"

#include "engine/NumberReading.h"

namespace trelvane {

// Keeps the shifter's options and zone table in step. Setters count changes in the settings
// revision, and turning on auto-centre or LFS mode drives dependent options through their own
// setters, so one call can raise the revision by more than one. The reverse option and zone 7 are
// separate state: setReverseGear leaves the zone alone, and applyReverseZoneRule matches its signs
// to the option.
const char* const kInvalidReverseZoneMessage =
    "R GEZ is invalid, please check the last loaded .cfg.\r\r"
    "R档GEZ数据有误，请检查最后次载入的.cfg文件。";

namespace {

enum class ZoneSigns { AllOn, AllOff, Mixed };

// Zero counts as on: the complement of 0 is -1, so a switched-off zone has four negative bounds
// even where an edge lay at 0.
ZoneSigns signsOf(const Zone& z) {
    const int negatives = (z.XMAX < 0) + (z.XMIN < 0) + (z.YMAX < 0) + (z.YMIN < 0);
    if (negatives == 0) {
        return ZoneSigns::AllOn;
    }
    return negatives == 4 ? ZoneSigns::AllOff : ZoneSigns::Mixed;
}

} // namespace

// Since ~v is -v - 1, a second call restores the bounds exactly: 50535 becomes -50536 and then
// 50535 again.
void switchZone(Zone& zone) {
    zone.XMAX = ~zone.XMAX;
    zone.XMIN = ~zone.XMIN;
    zone.YMAX = ~zone.YMAX;
    zone.YMIN = ~zone.YMIN;
}

void Shifter::setDeviceId(std::int16_t id) {
    // The comparison adds 1 or 0 and must come before the assignment, or no change would be
    // counted.
    m_settingsRevision += m_settings.DeviceId != id;
    m_settings.DeviceId = id;
}

void Shifter::setPressMode(PressMode mode) {
    m_settingsRevision += m_settings.PressMode != mode;
    m_settings.PressMode = mode;
}

void Shifter::setAutoCentre(bool on) {
    if (m_settings.AutoCentre == on) {
        return;
    }
    m_settings.AutoCentre = on;
    ++m_settingsRevision;
    // Turning auto-centre off makes the neutral key available again but does not switch it back
    // on.
    if (on) {
        setNeutralKey(false);
        setNeutralKeyEnabled(false);
    } else {
        setNeutralKeyEnabled(true);
    }
}

void Shifter::setLfsMode(bool on) {
    if (m_settings.LfsMode == on) {
        return;
    }
    m_settings.LfsMode = on;
    ++m_settingsRevision;
    if (on) {
        setPressMode(PressMode::PressAndHold);
        setNeutralKey(false);
    }
}

void Shifter::setNeutralKey(bool on) {
    m_settingsRevision += m_settings.NeutralKey != on;
    m_settings.NeutralKey = on;
}

void Shifter::setNeutralKeyEnabled(bool on) {
    m_settingsRevision += m_settings.NeutralKeyEnabled != on;
    m_settings.NeutralKeyEnabled = on;
}

void Shifter::setReverseGear(bool on) {
    if (m_settings.ReverseGear == on) {
        return;
    }
    m_settings.ReverseGear = on;
    ++m_settingsRevision;
    m_host.refreshZoneMap();
}

void Shifter::setOutput(OutputKind output) {
    if (m_settings.Output == output) {
        return;
    }
    m_settings.Output = output;
    ++m_settingsRevision;
}

void Shifter::loadZoneDefaults() {
    zones = kDefaultZones;
}

void Shifter::applyReverseZoneRule() {
    const bool on = m_settings.ReverseGear;
    m_host.setReverseSelectorVisible(on);
    Zone& reverse = zones[kReverseZone];
    switch (signsOf(reverse)) {
    case ZoneSigns::AllOn:
        if (!on) {
            switchZone(reverse);
        }
        break;
    case ZoneSigns::AllOff:
        if (on) {
            switchZone(reverse);
        }
        break;
    // Complementing mixed signs would leave them mixed, so the zone keeps its values.
    case ZoneSigns::Mixed:
        m_host.showMessage(kInvalidReverseZoneMessage);
        break;
    }
}

void Shifter::resetAll() {
    keys.ScanKeyTable = {11, 10, 9, 8, 7, 6, 5, 4};
    keys.VirtualKeyTable = {0x30, 0x39, 0x38, 0x37, 0x36, 0x35, 0x34, 0x33};
    m_host.setDeviceIdText("0");
    setDeviceId(toInt16(readNumber(m_host.deviceIdText())).value_or(0));
    setPressMode(PressMode::PressAndHold);
    setAutoCentre(false);
    setLfsMode(false);
    setNeutralKey(false);
    setReverseGear(false);
    setOutput(OutputKind::Keys);
    loadZoneDefaults();
    // setReverseGear refreshes the map only on a change, and before the zones are replaced, so it
    // is refreshed again here.
    m_host.refreshZoneMap();
}

} // namespace trelvane
