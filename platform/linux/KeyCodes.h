#pragma once

#include <cstdint>
#include <span>

namespace trelvane {

// The Linux input key code (KEY_*) of a scan code of set 1, or 0 when no key has it.
// E0-prefixed codes are written 0xE0nn, and the extended-key flag stands for that prefix
// as fullScanCode (engine/ScanCodes.h) says. Pause is 0xE11D.
std::uint16_t linuxKeyForScanCode(std::uint16_t scanCode, bool extended);

// The Linux input key code of a Windows virtual-key code, or 0 when no key has it.
// The generic Shift, Ctrl and Alt codes give the left-hand keys.
std::uint16_t linuxKeyForVirtualKey(std::uint16_t virtualKey);

// The X key code of a Linux input key code: X moves them up by 8.
constexpr std::uint32_t xKeycodeOf(std::uint16_t linuxKey) {
    return linuxKey + 8u;
}

// Every key code the two tables give, in ascending order, each once.
std::span<const std::uint16_t> linuxKeysOfTables();

// Whether the system itself acts on the key: power, sleep, wake and the Windows keys.
bool isLinuxSystemKey(std::uint16_t key);

// linuxKeysOfTables() without the system's keys: what the virtual keyboard offers.
std::span<const std::uint16_t> linuxKeysWithoutSystemKeys();

} // namespace trelvane
