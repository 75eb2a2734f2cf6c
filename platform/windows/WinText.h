#pragma once

#include <string>

namespace trelvane {

// The system's text for a Win32 error code as one sentence, in English where the system
// has it.
std::string errorText(unsigned long code);

} // namespace trelvane
