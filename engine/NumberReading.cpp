/*
 * Turns the text of a field or setting into a double, then narrows doubles to integers. Text goes
 * through a cursor that hides blanks, so the parsers below it see an unbroken run of characters. A
 * leading '&' sends it to the radix reader, which accumulates an integer itself; other text goes
 * to the decimal reader, which gathers an accepted spelling for from_chars. Neither path reports
 * an error: unreadable text becomes 0. The integer conversions share one rounding step and differ
 * in what they do with a value that does not fit.
 */
#include "engine/NumberReading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace trelvane {

namespace {

// A carriage return is not in the set, so it ends a number.
bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no digit in this base, which ends the caller's loop: '8' in
// base 8 yields 8, fails the test against the base and becomes -1.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    return v < base ? v : -1;
}

// Walks the text with the skipped characters left out.
class Cursor {
public:
    // From here on the position is either at the end or on a character that counts; advance()
    // restores this after each step.
    explicit Cursor(std::string_view text) : m_text(text) { skip(); }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The '\0' at the end matches no digit, sign, point or prefix, so the readers' loops stop
    // without testing for the end.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void advance() {
        ++m_pos;
        skip();
    }

private:
    void skip() {
        while (m_pos < m_text.size() && isSkipped(m_text[m_pos])) {
            ++m_pos;
        }
    }
    std::string_view m_text;
    std::size_t m_pos = 0;
};

double readRadix(Cursor& cur, int base) {
    // Saturates once past 64 bits; anything past 32 bits is out of every range anyway.
    std::uint64_t value = 0;
    bool any = false;
    const auto radix = static_cast<std::uint64_t>(base);
    for (int d = digitValue(cur.peek(), base); d >= 0; d = digitValue(cur.peek(), base)) {
        any = true;
        const auto digit = static_cast<std::uint64_t>(d);
        // Rearranged so that the test itself cannot overflow. Once saturated, the value fails it
        // for every further digit and stays at the maximum.
        if (value <= (std::numeric_limits<std::uint64_t>::max() - digit) / radix) {
            value = value * radix + digit;
        } else {
            value = std::numeric_limits<std::uint64_t>::max();
        }
        cur.advance();
    }
    if (!any) {
        return 0.0;
    }
    // The value decides, not the number of digits typed: &H8000 gives -32768, &H0000FFFF gives -1,
    // and &H10000 gives 65536.
    if (value <= 0xFFFFu) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    if (value <= 0xFFFFFFFFu) {
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
    return static_cast<double>(value);
}

// Reads a run of decimal digits into `digits`; true when there was at least one.
bool readDigits(Cursor& cur, std::string& digits) {
    bool any = false;
    while (isDigit(cur.peek())) {
        digits.push_back(cur.peek());
        any = true;
        cur.advance();
    }
    return any;
}

// The exponent's value, held within a bound far beyond any double's range so that a
// thousand-digit exponent cannot overflow.
std::int64_t exponentValue(std::string_view text) {
    constexpr std::int64_t kBound = 1'000'000'000;
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        i = 1;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        // Clamping at every step keeps the product near ten times the bound, well inside 64 bits.
        value = std::min(kBound, value * 10 + (text[i] - '0'));
    }
    return negative ? -value : value;
}

// The power of ten of the first significant digit (2 for 123.4, -3 for 0.0012), exponent
// included; nothing when every digit is zero.
std::optional<std::int64_t> leadingPower(std::string_view mantissa, std::int64_t exponent) {
    // Without a point, the mantissa's end serves as its place: "1200" has point 4 and first 0,
    // giving power 3.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::int64_t power = first < point ? static_cast<std::int64_t>(point - first - 1)
                                             : -static_cast<std::int64_t>(first - point);
    return power + exponent;
}

double readDecimal(Cursor& cur) {
    // Collects the accepted characters and leaves the conversion to from_chars, which
    // ignores the locale, so '.' is the decimal point everywhere.
    std::string digits;
    // The sign stays out of the digits because from_chars does not accept a leading '+'.
    bool negative = false;
    if (cur.peek() == '+' || cur.peek() == '-') {
        negative = cur.peek() == '-';
        cur.advance();
    }
    bool mantissa = readDigits(cur, digits);
    if (cur.peek() == '.') {
        digits.push_back('.');
        cur.advance();
        // readDigits comes first so that || cannot skip it: the fraction must be consumed even
        // when whole digits were found. Both "5." and ".5" count as numbers, a lone "." does not.
        mantissa = readDigits(cur, digits) || mantissa;
    }
    if (!mantissa) {
        return 0.0;
    }
    const std::size_t mantissaLength = digits.size();
    std::string exponent;
    if (cur.peek() == 'E' || cur.peek() == 'e') {
        cur.advance();
        if (cur.peek() == '+' || cur.peek() == '-') {
            exponent.push_back(cur.peek());
            cur.advance();
        }
        // An exponent without digits is dropped, so "5E+" reads as 5.
        if (readDigits(cur, exponent)) {
            digits.push_back('e');
            digits += exponent;
        } else {
            exponent.clear();
        }
    }
    double value = 0.0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves the value untouched here, so it has to be chosen: 0.001E400 has power 397
    // and becomes infinity, 1E-400 becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the power of the first significant digit
        // tells which, whatever the exponent's sign.
        const std::optional<std::int64_t> power = leadingPower(
            std::string_view(digits).substr(0, mantissaLength), exponentValue(exponent));
        value = power && *power >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

} // namespace

double readNumber(std::string_view text) {
    Cursor cur(text);
    if (cur.peek() == '&') {
        cur.advance();
        char prefix = cur.peek();
        if (prefix == 'H' || prefix == 'h') {
            cur.advance();
            return readRadix(cur, 16);
        }
        if (prefix == 'O' || prefix == 'o') {
            cur.advance();
            return readRadix(cur, 8);
        }
        return 0.0;
    }
    return readDecimal(cur);
}

double roundHalfEven(double value) {
    // Infinity minus its own floor would be NaN, so such values leave before the subtraction.
    if (!std::isfinite(value)) {
        return value;
    }
    double floor = std::floor(value);
    double diff = value - floor;
    if (diff > 0.5) {
        return floor + 1.0;
    }
    if (diff < 0.5) {
        return floor;
    }
    // Reached only for an exact half. For -2.5 the floor is -3, which is odd, so the result is -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {
template <typename Int> std::optional<Int> toInt(double value) {
    double r = roundHalfEven(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // Rounding comes first: for 16 bits 32767.4 fits, while 32767.5 becomes 32768 and is refused.
    if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          r <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        return std::nullopt;
    }
    return static_cast<Int>(r);
}
} // namespace

std::optional<std::int32_t> toInt32(double value) {
    return toInt<std::int32_t>(value);
}

std::optional<std::int16_t> toInt16(double value) {
    return toInt<std::int16_t>(value);
}

std::int32_t toInt32Saturated(double value) {
    double r = roundHalfEven(value);
    if (std::isnan(r)) {
        return 0;
    }
    // Both ends are handled before the cast, since converting an out-of-range double to an integer
    // is undefined; infinities end here as well.
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

} // namespace trelvane
