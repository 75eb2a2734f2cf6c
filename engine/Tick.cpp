#include "engine/Tick.h"

#include "engine/NumberReading.h"

#include <charconv>

namespace trelvane {

namespace {

void appendNumber(std::string& out, std::uint32_t value) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    out.append(buf, end);
}

} // namespace

void formatReadout(const StickSample& sample, std::string& out) {
    // Readout numbers carry one leading blank when not negative.
    out.clear();
    out += "X:  ";
    appendNumber(out, sample.X);
    out += "\rY:  ";
    appendNumber(out, sample.Y);
    if ((sample.Buttons & kButton1) != 0) {
        out += "\rButton 1 / 按钮1";
    }
    if ((sample.Buttons & kButton2) != 0) {
        out += "\rButton 2 / 按钮2";
    }
}

TickCycle::TickCycle(Shifter& shifter, StickReader& reader, KeyOutput& output)
    : m_shifter(shifter), m_reader(reader), m_output(output) {
    // Large enough for the longest readout, so rebuilding it never allocates.
    m_readout.reserve(96);
    updateReadout();
    placeMarker();
}

void TickCycle::placeMarker() {
    // 200 twips square, centred on (X / 20, Y / 20).
    const StickSample& s = m_shifter.sample;
    const auto left = static_cast<std::int32_t>(roundHalfEven(s.X / 20.0 - 100.0));
    const auto top = static_cast<std::int32_t>(roundHalfEven(s.Y / 20.0 - 100.0));
    if (left != m_markerLeft || top != m_markerTop) {
        m_markerLeft = left;
        m_markerTop = top;
        ++m_markerRevision;
    }
}

void TickCycle::updateReadout() {
    const StickSample& s = m_shifter.sample;
    const std::uint32_t buttons = s.Buttons & (kButton1 | kButton2);
    if (s.X == m_shownX && s.Y == m_shownY && buttons == m_shownButtons) {
        return;
    }
    m_shownX = s.X;
    m_shownY = s.Y;
    m_shownButtons = buttons;
    formatReadout(s, m_readout);
    ++m_readoutRevision;
}

void TickCycle::tick() {
    Shifter& sh = m_shifter;
    m_output.retryFailedReleases();
    // A failed read may have written into the record: only a good one replaces the sample.
    StickSample read = sh.sample;
    m_lastReadOk = m_reader.read(sh.settings().DeviceId, read);
    if (m_lastReadOk) {
        sh.sample = read;
    }

    placeMarker();
    updateReadout();

    // No key event and no zone edit may come from a position that was not read: with no
    // joystick the held sample is all zero, which lies in gear zone 1.
    if (!m_lastReadOk) {
        loseStick();
        return;
    }
    if (m_stickLost) {
        m_stickLost = false;
        ++m_stickRevision;
    }
    ShifterHost& host = sh.host();
    if (!host.zoneEditingOn()) {
        unsigned zonesHit = sh.zonesContaining(sh.sample);
        // With reverse off the R key is never sent, whatever zone 7 holds.
        if (!sh.settings().ReverseGear) {
            zonesHit &= ~(1u << kReverseZone);
        }
        const bool releasedByProgram = m_output.releasesOfAll() != m_releasesSeen;
        m_releasesSeen = m_output.releasesOfAll();
        if (releasedByProgram) {
            m_neutralHeld = false;
        }
        runGearStateMachine(zonesHit);
        if (releasedByProgram) {
            pressAgainWhatTheStickHolds(zonesHit);
        }
    } else {
        host.zoneEditStep();
    }
    m_output.flush();
}

void TickCycle::loseStick() {
    if (m_stickLost) {
        return;
    }
    // A stick that went away holds no gear: its key goes up, and when it reads again it is
    // taken as at start-up, so a stick back in gear 3 presses gear 3 again.
    m_stickLost = true;
    ++m_stickRevision;
    m_output.releaseHeldKeys();
    m_releasesSeen = m_output.releasesOfAll();
    m_heldGear = 0;
    m_neutralHeld = false;
    m_shifter.latch = kStartLatch;
}

void TickCycle::pressAgainWhatTheStickHolds(unsigned zonesHit) {
    // The program let go of the keys between ticks (a box, a change of options, a stop of
    // the process) and left the state machine as it was: what it still holds, and the stick
    // still holds too, goes down again by the codes now in force. A tap is not repeated.
    const ShifterSettings& s = m_shifter.settings();
    if (s.PressMode != PressMode::PressAndHold) {
        return;
    }
    if (s.NeutralKey && (zonesHit & 1u) != 0 && !m_neutralHeld) {
        pressNeutralKey();
    }
    if (m_heldGear != 0 && (zonesHit & (1u << m_heldGear)) != 0 && !isGearKeyHeld(m_heldGear)) {
        pressGear(m_heldGear);
    }
}

bool TickCycle::isGearKeyHeld(int gear) const {
    // Held on every output the choice has: a key or a button still down needs no press.
    const ShifterSettings& s = m_shifter.settings();
    const auto i = static_cast<std::size_t>(gear);
    bool keyHeld = true;
    if (sendsKeys(s.Output)) {
        if (s.LfsMode) {
            keyHeld = m_output.isVirtualKeyHeld(
                static_cast<std::uint16_t>(m_shifter.keys.VirtualKeyTable[i]));
        } else {
            const std::int32_t code = m_shifter.keys.ScanKeyTable[i];
            keyHeld = KeyOutput::isSendableScanCode(code) &&
                      m_output.isScanKeyHeld(static_cast<std::uint16_t>(code));
        }
    }
    const bool buttonHeld = !m_output.buttonsOut() || m_output.isButtonHeld(gear);
    return keyHeld && buttonHeld;
}

void TickCycle::releaseKeysOfOptionsOff() {
    const ShifterSettings& s = m_shifter.settings();
    if (m_neutralHeld && !s.NeutralKey) {
        releaseNeutralKey();
    }
    if (m_heldGear == kReverseZone && !s.ReverseGear) {
        releaseGear(kReverseZone);
        m_heldGear = 0;
    }
    m_output.flush();
}

void TickCycle::pressNeutralKey() {
    m_output.pressScanKey(kNeutralScanCode, kNeutralButton);
    // Held down only in press-and-hold; a tap has released it already.
    m_neutralHeld = m_shifter.settings().PressMode == PressMode::PressAndHold;
}

void TickCycle::releaseNeutralKey() {
    m_neutralHeld = false;
    m_output.releaseScanKey(kNeutralScanCode, kNeutralButton);
}

void TickCycle::runGearStateMachine(unsigned zonesHit) {
    // Zones cannot change within a tick, so one scan serves every test below.
    ShiftLatch& latch = m_shifter.latch;
    const ShifterSettings& s = m_shifter.settings();
    const bool hold = s.PressMode == PressMode::PressAndHold;

    // The neutral key is down exactly while the stick is in the neutral zone.
    if (m_neutralHeld && (zonesHit & 1u) == 0) {
        releaseNeutralKey();
    }

    if ((zonesHit & 1u) != 0) {
        if (s.NeutralKey && latch.InsideZone == kFalse) {
            pressNeutralKey();
        }
        // The gear pressed before is not held by a stick that went back to neutral.
        if (!(hold && s.AutoCentre)) {
            m_heldGear = 0;
        }
        latch.FromNeutral = kTrue;
        latch.InsideZone = kTrue;
        if (!s.AutoCentre && hold) {
            releaseAllGears();
        }
    }
    for (int g = 1; g < kZoneCount; ++g) {
        if ((zonesHit & (1u << g)) == 0) {
            continue;
        }
        if (hold && s.AutoCentre && latch.FromNeutral == kTrue) {
            releaseAllGears();
        }
        if (latch.InsideZone == kFalse && latch.FromNeutral == kTrue) {
            pressGear(g);
        }
        latch.FromNeutral = kFalse;
        latch.InsideZone = kTrue;
        if (s.PressMode == PressMode::PressThenRelease) {
            releaseGear(g);
        }
    }
    if (zonesHit == 0) {
        latch.InsideZone = kFalse;
    }
}

void TickCycle::releaseAllGears() {
    for (int g = 1; g < kZoneCount; ++g) {
        releaseGear(g);
    }
    m_heldGear = 0;
}

void TickCycle::pressGear(int gear) {
    m_heldGear = gear;
    const auto i = static_cast<std::size_t>(gear);
    if (m_shifter.settings().LfsMode) {
        m_output.pressVirtualKey(m_shifter.keys.VirtualKeyTable[i], gear);
    } else {
        m_output.pressScanKey(m_shifter.keys.ScanKeyTable[i], gear);
    }
}

void TickCycle::releaseGear(int gear) {
    const auto i = static_cast<std::size_t>(gear);
    if (m_shifter.settings().LfsMode) {
        m_output.sendVirtualKeyEvent(m_shifter.keys.VirtualKeyTable[i], keyevent::KeyUp, gear);
    } else {
        m_output.releaseScanKey(m_shifter.keys.ScanKeyTable[i], gear);
    }
}

} // namespace trelvane
