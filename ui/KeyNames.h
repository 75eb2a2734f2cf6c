// KeyNames: the names of scan codes and virtual-key codes as a driver reads them on the keys.
#pragma once

#include <cstdint>
#include <string_view>

namespace trelvane {

// The key of a scan code of set 1 as the key tables hold it: "7", "Num 1", "F6", "Enter".
// A code after the E0 prefix is held as 0xE0nn ("Right Ctrl" 0xE01D, "Num Enter" 0xE01C),
// which key.cfg's "&HE01D" gives as the signed 16-bit -8163; Pause is 0xE11D. Empty for a
// code that is no key, or beyond the signed 16 bits the key output sends.
std::string_view scanCodeName(std::int32_t code);

// The key of a Windows virtual-key code: "A", "F6", "Page Up", "Right Ctrl"; the codes of
// either Shift, Ctrl or Alt are "Shift", "Ctrl" and "Alt". Empty for a code that is no key.
std::string_view virtualKeyName(std::int32_t code);

} // namespace trelvane
