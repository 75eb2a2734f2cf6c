#include "engine/NumberReading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace trelvane {

namespace {

bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
    explicit Cursor(std::string_view text) : m_text(text) { skip(); }
    bool atEnd() const { return m_pos >= m_text.size(); }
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
    for (int d = digitValue(cur.peek(), base); d >= 0; d = digitValue(cur.peek(), base)) {
        any = true;
        if (value <= (std::numeric_limits<std::uint64_t>::max() - d) / base) {
            value = value * base + d;
        } else {
            value = std::numeric_limits<std::uint64_t>::max();
        }
        cur.advance();
    }
    if (!any) {
        return 0.0;
    }
    if (value <= 0xFFFFu) {
        return static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    if (value <= 0xFFFFFFFFu) {
        return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    }
    return static_cast<double>(value);
}

double readDecimal(Cursor& cur) {
    // Collects the accepted characters and leaves the conversion to from_chars, which
    // ignores the locale, so '.' is the decimal point everywhere.
    std::string digits;
    bool negative = false;
    if (cur.peek() == '+' || cur.peek() == '-') {
        negative = cur.peek() == '-';
        cur.advance();
    }
    bool mantissa = false;
    while (isDigit(cur.peek())) {
        digits.push_back(cur.peek());
        mantissa = true;
        cur.advance();
    }
    if (cur.peek() == '.') {
        digits.push_back('.');
        cur.advance();
        while (isDigit(cur.peek())) {
            digits.push_back(cur.peek());
            mantissa = true;
            cur.advance();
        }
    }
    if (!mantissa) {
        return 0.0;
    }
    if (cur.peek() == 'E' || cur.peek() == 'e') {
        std::string exponent;
        cur.advance();
        if (cur.peek() == '+' || cur.peek() == '-') {
            exponent.push_back(cur.peek());
            cur.advance();
        }
        bool expDigits = false;
        while (isDigit(cur.peek())) {
            exponent.push_back(cur.peek());
            expDigits = true;
            cur.advance();
        }
        if (expDigits) {
            digits.push_back('e');
            digits += exponent;
        }
    }
    double value = 0.0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the exponent's sign tells which.
        auto e = digits.find('e');
        bool tiny = e != std::string::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    (void)ptr;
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
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {
template <typename Int> std::optional<Int> toInt(double value) {
    double r = roundHalfEven(value);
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
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(r);
}

} // namespace trelvane
