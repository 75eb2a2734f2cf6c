#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace trelvane {

// Reads a number the way every field and settings value is read: blanks, tabs and
// line feeds are skipped wherever they stand; then a decimal number (sign, digits,
// fraction after '.', exponent after 'E'), or "&H" hexadecimal, or "&O" octal.
// Reading stops at the first character that cannot continue the number; no number
// reads as 0. A hexadecimal or octal value that fits in 16 bits is read as a signed
// 16-bit number (&HFFFF is -1), one that fits in 32 bits as a signed 32-bit number;
// a longer one keeps its unsigned value, which no integer destination accepts.
double readNumber(std::string_view text);

// Rounds to the nearest integer, a half going to the even neighbour (2.5 gives 2).
double roundHalfEven(double value);

// Half-to-even rounding into a destination width. A value that does not fit after
// rounding (or is not a number) is refused: the caller keeps what it had.
std::optional<std::int32_t> toInt32(double value);
std::optional<std::int16_t> toInt16(double value);

// Half-to-even rounding that clamps to the 32-bit range; for zone arithmetic, where
// bounds far outside the stick's range may come from a profile.
std::int32_t toInt32Saturated(double value);

} // namespace trelvane
