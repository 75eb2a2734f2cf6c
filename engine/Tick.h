#pragma once

#include "engine/Interfaces.h"
#include "engine/Module_sendInput.h"
#include "engine/v9module.h"

#include <cstdint>
#include <string>

namespace trelvane {

// The neutral key is always scan code 11 (the top-row 0 key), whatever the key
// tables and the LFS mode say.
constexpr std::int32_t kNeutralScanCode = 11;
// The shifter device's buttons: gear g is button g (reverse 7), the neutral key button 8.
constexpr int kNeutralButton = 8;

// One cycle of the program, run by the window's 1 ms timer: read the stick, place
// the marker, rewrite the position readout, then either run the gear state machine
// or hand the cycle to zone editing.
class TickCycle {
public:
    TickCycle(Shifter& shifter, StickReader& reader, KeyOutput& output);

    void tick();
    // Lets go of the key of an option that is off now: the neutral key while the neutral
    // option is off, the reverse key while reverse is off. Run after every change of options.
    void releaseKeysOfOptionsOff();

    // Caption of the position readout (Label1), CR-separated lines.
    const std::string& readout() const { return m_readout; }
    // Left and top of the stick marker (Labelx) in twips.
    std::int32_t markerLeft() const { return m_markerLeft; }
    std::int32_t markerTop() const { return m_markerTop; }
    // Change counts of the marker's place and of the readout; they only grow.
    std::uint64_t markerRevision() const { return m_markerRevision; }
    std::uint64_t readoutRevision() const { return m_readoutRevision; }
    // Whether the last joystick read succeeded.
    bool lastReadSucceeded() const { return m_lastReadOk; }
    // Whether the stick could not be read on the last tick (none reads before the first
    // tick), and a count of the changes of that.
    bool stickLost() const { return m_stickLost; }
    std::uint64_t stickRevision() const { return m_stickRevision; }

private:
    void updateReadout();
    void placeMarker();
    void loseStick();
    void runGearStateMachine(unsigned zonesHit);
    void pressAgainWhatTheStickHolds(unsigned zonesHit);
    void pressNeutralKey();
    void releaseNeutralKey();
    void releaseAllGears();
    void pressGear(int gear);
    void releaseGear(int gear);
    bool isGearKeyHeld(int gear) const;

    Shifter& m_shifter;
    StickReader& m_reader;
    KeyOutput& m_output;
    std::string m_readout;
    std::uint32_t m_shownX = 0;
    std::uint32_t m_shownY = 0;
    std::uint32_t m_shownButtons = ~0u; // matches no sample: the first update builds the text
    std::int32_t m_markerLeft = 0;
    std::int32_t m_markerTop = 0;
    // The gear whose key the state machine pressed last and has not released since, and
    // whether it holds the neutral key down; a release by the program (a box, a change of
    // options) leaves both as they were, so that the next tick can press them again.
    int m_heldGear = 0;
    bool m_neutralHeld = false;
    std::uint64_t m_releasesSeen = 0;
    bool m_lastReadOk = false;
    bool m_stickLost = false;
    std::uint64_t m_stickRevision = 0;
    std::uint64_t m_markerRevision = 0;
    std::uint64_t m_readoutRevision = 0;
};

// The readout text for one sample: "X:  1234", CR, "Y:  0", and a line for each of
// the two buttons held.
void formatReadout(const StickSample& sample, std::string& out);

} // namespace trelvane
