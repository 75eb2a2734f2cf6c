#pragma once

#include "engine/Interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvane {

// The texts of the key output's own troubles, which backends hand on: English, a line feed,
// Chinese.

// Why keys cannot go out through the first choice, the virtual keyboard (uinput).
struct KeyOutputProblem {
    enum class Cause { Missing, Permission, Other };
    Cause cause = Cause::Other;
    std::string request; // the set-up request that failed; empty when the device did not open
    std::string error;   // the system's text for the error
};

enum class KeyOutputFallback { XServer, Nothing };

// The status line: why, what goes instead, what to do.
std::string keyOutputStatus(const KeyOutputProblem& problem, KeyOutputFallback fallback);
// Its short form for the window's status, "English / Chinese", which fits the window's width.
std::string keyOutputStatusLine(KeyOutputFallback fallback);
// The box shown once when no key can be sent at all.
std::string noKeyOutputMessage(const KeyOutputProblem& problem);

// A code that names no key here: it is not sent. With its short line.
std::string noKeyForCodeText(bool byScanCode, std::uint16_t code);
std::string noKeyForCodeLine(bool byScanCode, std::uint16_t code);
// A key event the virtual keyboard did not take. With its short line.
std::string keyWriteFailedText(const std::string& error);
std::string keyWriteFailedLine();

// Status lines of the window: a short line, "English / Chinese", that fits the window's
// width, and the whole text for the box the user can open from it.
// The joystick with this device id gives no reading; the name when the stick is listed.
std::string stickCannotBeReadText(std::int16_t deviceId);
std::string stickCannotBeReadText(std::int16_t deviceId, const std::string& name);
// The joystick the device id reads.
std::string stickNameText(std::int16_t deviceId, const std::string& name);
// No joystick has the device id; the ids there are.
std::string noStickText(std::int16_t deviceId, const std::vector<StickInfo>& sticks);
// Every stick plugged in, one a line, and which one the device id reads.
std::string stickListText(std::int16_t deviceId, const std::vector<StickInfo>& sticks);
// A gear asked for a key that the system acts on; it was not sent.
std::string systemKeyLeftOutLine(const KeyboardInput& input);
std::string systemKeyLeftOutText(const KeyboardInput& input);
// The shifter device cannot be made: what is missing, and what to do. Keys go out as before
// when the output choice has them.
std::string shifterDeviceTroubleLine(const DeviceTrouble& trouble);
std::string shifterDeviceTroubleText(const DeviceTrouble& trouble);
// Key events do not go out (on Windows: a program run as administrator is in front, or the
// secure desktop is shown).
std::string keysBlockedLine();
std::string keysBlockedText();

} // namespace trelvane
