/*
 * Checks the two steps from settings text to stored number. readNumber takes the longest usable
 * start of a text and yields a double, with 0 where there is no number; toInt32 and toInt16 then
 * round it and refuse what does not fit, while toInt32Saturated clamps instead. The functions keep
 * no state between the calls made here, so each table row stands alone.
 */
#include "engine/NumberReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace trelvane {
namespace {

struct ReadCase {
    const char* name;
    std::string text;
    double expected;
};

// Blanks, tabs and line feeds are skipped even between digits, while a carriage return or any
// unusable character ends the number. Hex and octal values that fit in 16 bits are read as signed
// 16-bit, so &H8000 gives -32768; wider ones up to 32 bits are read as signed 32-bit, so &H10000
// stays 65536 and &HFFFFFFFF gives -1. Beyond 32 bits the value stays positive.
TEST(NumberReading, ReadsTextsAsNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const ReadCase cases[] = {
        {"plain", "12", 12},
        {"leading blank", " 12", 12},
        {"blanks tabs and line feeds inside", "1 \t2\n3", 123},
        {"carriage return stops", "1\r2", 1},
        {"negative", "-1", -1},
        {"plus sign", "+5", 5},
        {"sign then blank", "- 3", -3},
        {"fraction", "2.5", 2.5},
        {"fraction only", ".5", 0.5},
        {"trailing point", "5.", 5},
        {"exponent", "1e2", 100},
        {"capital exponent with sign", "1E+2", 100},
        {"negative exponent", "25e-1", 2.5},
        {"exponent without digits", "1e", 1},
        {"stops at letter", "12abc", 12},
        {"second point stops", "1.2.3", 1.2},
        {"no number", "abc", 0},
        {"empty", "", 0},
        {"equals sign first", "=3", 0},
        {"double sign", "--1", 0},
        {"point alone", ".", 0},
        {"hex", "&H0F", 15},
        {"hex lower case", "&hff", 255},
        {"hex 16-bit all ones", "&HFFFF", -1},
        {"hex 16-bit sign bit", "&H8000", -32768},
        {"hex past 16 bits", "&H10000", 65536},
        {"hex 32-bit all ones", "&HFFFFFFFF", -1},
        {"hex 32-bit sign bit", "&H80000000", -2147483648.0},
        {"hex past 32 bits", "&H100000000", 4294967296.0},
        {"hex stops at non-digit", "&HB  //key 0", 11},
        {"hex with blanks inside", "&H 1 F", 31},
        {"hex without digits", "&H", 0},
        {"hex bad digit", "&HG", 0},
        {"octal", "&O17", 15},
        {"octal 16-bit all ones", "&O177777", -1},
        {"octal stops at 8", "&O78", 7},
        {"ampersand alone", "&", 0},
        {"huge exponent", "1e400", inf},
        {"tiny exponent", "1e-400", 0},
        {"digits past a double's range", std::string(400, '9'), inf},
        {"many leading zeros", std::string(5000, '0') + "7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, so a fraction such as 1.2 must come out as the very double the
        // compiler makes of it.
        EXPECT_EQ(readNumber(c.text), c.expected);
    }
}

// Beyond a double's range the value's own size decides, not the exponent's sign.
TEST(NumberReading, ValuesBeyondADoublesRangeGoByTheirMagnitude) {
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles end near 1e308 at the top and 5e-324 at the bottom, so 400 digits on either side of
    // the point leave the range unless the exponent brings them back.
    const std::string zeros(400, '0');
    const std::string nines(400, '9');
    // In the row that comes back into range, the 1 stands at 10 to the power -401, and e405 lifts
    // it to 10 to the power 4. Nines with e-5 are still near 10 to the power 395, hence infinity,
    // while e-1000 takes them down to 0.
    const ReadCase cases[] = {
        {"fraction with hundreds of zeros", "0." + zeros + "1", 0},
        {"negative fraction with hundreds of zeros", "-0." + zeros + "1", 0},
        {"fraction with hundreds of zeros and an exponent", "0." + zeros + "1e5", 0},
        {"hundreds of digits and a small negative exponent", nines + "e-5", inf},
        {"negative, hundreds of digits, small negative exponent", "-" + nines + "e-5", -inf},
        {"hundreds of digits behind zeros and the point", "000." + zeros + nines + "e-5", 0},
        {"hundreds of digits and a large negative exponent", nines + "e-1000", 0},
        {"hundreds of digits and a fraction", nines + ".5", inf},
        {"fraction with hundreds of zeros back in range", "0." + zeros + "1e405", 1e4},
        {"zero with a huge exponent", "0e99999", 0},
        {"zeros with a fraction and a huge exponent", "00.000e99999", 0},
        {"exponent of a thousand digits", "1e" + std::string(1000, '9'), inf},
        {"negative exponent of a thousand digits", "1e-" + std::string(1000, '9'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readNumber(c.text), c.expected);
    }
}

// An empty optional means the converter must refuse the value, not clamp it.
struct ConvertCase {
    const char* name;
    double value;
    std::optional<std::int32_t> int32;
    std::optional<std::int16_t> int16;
};

TEST(NumberReading, ConvertsHalfToEvenAndRefusesWhatDoesNotFit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding comes before the range check. 32767.5 lies halfway and goes to the even 32768,
    // which no longer fits 16 bits, whereas -32768.5 goes to the even -32768 and still fits.
    const ConvertCase cases[] = {
        {"0.5 goes to 0", 0.5, 0, 0},
        {"1.5 goes to 2", 1.5, 2, 2},
        {"2.5 goes to 2", 2.5, 2, 2},
        {"3.5 goes to 4", 3.5, 4, 4},
        {"-0.5 goes to 0", -0.5, 0, 0},
        {"-1.5 goes to -2", -1.5, -2, -2},
        {"-2.5 goes to -2", -2.5, -2, -2},
        {"just below a half", 2.4999, 2, 2},
        {"just above a half", 2.5001, 3, 3},
        {"16-bit top", 32767.4, 32767, 32767},
        {"rounds past 16-bit top", 32767.5, 32768, std::nullopt},
        {"16-bit bottom", -32768.5, -32768, -32768},
        {"below 16-bit bottom", -32769, -32769, std::nullopt},
        {"32-bit top", 2147483647.0, 2147483647, std::nullopt},
        {"rounds past 32-bit top", 2147483647.5, std::nullopt, std::nullopt},
        {"32-bit bottom", -2147483648.0, -2147483647 - 1, std::nullopt},
        {"below 32-bit bottom", -2147483649.0, std::nullopt, std::nullopt},
        {"infinity", inf, std::nullopt, std::nullopt},
        {"not a number", nan, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toInt32(c.value), c.int32);
        EXPECT_EQ(toInt16(c.value), c.int16);
    }
}

// Values outside the range stop at the nearest limit here, and not-a-number becomes 0. Rounding is
// again half to even: 22767.5 becomes 22768.
TEST(NumberReading, SaturatesZoneArithmetic) {
    EXPECT_EQ(toInt32Saturated(32767.5), 32768);
    EXPECT_EQ(toInt32Saturated(22767.5), 22768);
    EXPECT_EQ(toInt32Saturated(3e10), 2147483647);
    // The lowest value is written as a subtraction because 2147483648 by itself does not fit a
    // 32-bit int.
    EXPECT_EQ(toInt32Saturated(-3e10), -2147483647 - 1);
    EXPECT_EQ(toInt32Saturated(std::numeric_limits<double>::quiet_NaN()), 0);
}

} // namespace
} // namespace trelvane
