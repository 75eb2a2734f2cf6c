// gen_file: the generators of the default default.cfg and key.cfg.
#pragma once

#include "files/file.h"

#include <string>

namespace trelvane {

// The bytes of the generated default.cfg and key.cfg.
std::string defaultProfileText();
std::string keyFileText();

// Each asks its own confirmation (No by default) before it writes into the program's folder.
void generateDefaultProfile(SettingsContext& ctx);
void generateKeyFile(SettingsContext& ctx);

} // namespace trelvane
