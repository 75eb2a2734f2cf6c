#pragma once

#include "engine/Interfaces.h"

#include <cstdint>

namespace trelvane {

// The scan code a keyboard event names, with the codes of extended keys written 0xE0nn: the
// extended-key flag on a code without a prefix stands for the E0 prefix, as in a Windows
// keyboard event. A code with a prefix of its own (E0, or E1 for Pause) is kept as it is.
constexpr std::uint16_t fullScanCode(std::uint16_t scanCode, bool extended) {
    return extended && (scanCode >> 8) == 0 ? static_cast<std::uint16_t>(0xE000 | scanCode)
                                            : scanCode;
}

constexpr std::uint16_t fullScanCode(const KeyboardInput& input) {
    return fullScanCode(input.wScan, (input.dwFlags & keyevent::ExtendedKey) != 0);
}

// Whether a full scan code is of an extended key (E0-prefixed).
constexpr bool isExtendedScanCode(std::uint16_t fullCode) {
    return (fullCode >> 8) == 0xE0;
}

} // namespace trelvane
