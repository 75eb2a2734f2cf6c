// public: the profile writer behind "Save/保存...".
#pragma once

#include "files/file.h"

#include <string>

namespace trelvane {

// The bytes of a saved profile for the current options and zones.
std::string profileText(const Shifter& shifter);
// Asks for a path with the save dialog and writes the profile there.
void saveProfile(SettingsContext& ctx);

} // namespace trelvane
