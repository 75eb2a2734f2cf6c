#pragma once

#include <string>

namespace trelvane {

// The program's folder when none is given: $XDG_CONFIG_HOME/trelvane, or
// ~/.config/trelvane when XDG_CONFIG_HOME is unset or not an absolute path.
std::string defaultAppFolder();

// Creates the folder and its missing parents, each with mode 0700; false with a reason when
// it cannot.
bool ensureFolder(const std::string& path, std::string& error);

} // namespace trelvane
