#pragma once

#include "engine/BackendReports.h"
#include "engine/Interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelvane {

// The texts of what the backends report of the key output and of themselves, as data: English,
// a line feed, Chinese; the short lines "English / Chinese".

// What goes out instead when the first choice, the virtual keyboard (uinput), cannot be used.
enum class KeyOutputFallback { XServer, Nothing };

// The status line: why the virtual keyboard cannot be used (`problem`), what goes instead,
// what to do.
std::string keyOutputStatus(const DeviceTrouble& problem, KeyOutputFallback fallback);
// Its short form for the window's status, "English / Chinese", which fits the window's width.
std::string keyOutputStatusLine(KeyOutputFallback fallback);
// The box shown once when no key can be sent at all.
std::string noKeyOutputMessage(const DeviceTrouble& problem);

// What a program says of the key output its backends got; each empty when the first choice
// works.
struct KeyOutputNotice {
    // For standard error and the details of the window's status line.
    std::string status;
    // The short line of `status` for the window's status.
    std::string statusLine;
    // Only when no key can be sent at all: a message box shown once.
    std::string message;
};
KeyOutputNotice keyOutputNotice(BackendChoice::Keys chosen,
                                const DeviceTrouble& firstChoiceTrouble);
KeyOutputNotice keyOutputNotice(const BackendChoice& choice);

// Which backend serves each service, one line each, for standard error.
std::vector<std::string> chosenBackendLines(const BackendChoice& choice);

// A trouble of the key output while it runs: the short line for the window's status, and the
// whole text for standard error and the box the line opens.
std::string keyOutputTroubleLine(const KeyOutputTrouble& trouble);
std::string keyOutputTroubleText(const KeyOutputTrouble& trouble);

// A code that names no key here: it is not sent. With its short line.
std::string noKeyForCodeText(bool byScanCode, std::uint16_t code);
std::string noKeyForCodeLine(bool byScanCode, std::uint16_t code);
// The process that releases the keys after a kill of the program (its name given) has ended:
// a kill now leaves a gear key down. With its short line.
std::string keyGuardEndedText(const std::string& guardName);
std::string keyGuardEndedLine();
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
// The program in front (the game) runs with higher rights than Trelvane, as administrator:
// Windows drops the keys sent to it without a word.
std::string gameOutranksUsLine();
std::string gameOutranksUsText();

} // namespace trelvane
