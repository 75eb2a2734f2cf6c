// KeyNames: the key of each scan code and virtual-key code the key output can send.
#include "ui/KeyNames.h"

#include "engine/Module_sendInput.h"

#include <array>
#include <cstddef>

namespace trelvane {

namespace {

// Turns short lists of code and name pairs into three 256-entry tables at compile time, so that a
// lookup is one array access. scanCodeName rejects what cannot be sent, reduces the rest to a
// 16-bit pattern and picks a table by its high byte; virtualKeyName goes to its table directly.
// Both end in nameIn, where a gap in a table becomes an empty view. The views point at string
// literals, so they stay valid for the whole run.
struct NamedCode {
    std::uint16_t code;
    const char* name;
};

// Punctuation is named as printed on the US layout, which names the keys by their place.
// Codes of one physical key have one name (Print Screen also sends 0x54 with Alt, Pause
// sends E0 46 with Ctrl), so that a code never looks like another key.
constexpr NamedCode kPlainScanCodes[] = {
    {0x01, "Esc"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "Backspace"},
    {0x0F, "Tab"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "Enter"},
    {0x1D, "Left Ctrl"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "Left Shift"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "Right Shift"},
    {0x37, "Num *"},
    {0x38, "Left Alt"},
    {0x39, "Space"},
    {0x3A, "Caps Lock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "Num Lock"},
    {0x46, "Scroll Lock"},
    {0x47, "Num 7"},
    {0x48, "Num 8"},
    {0x49, "Num 9"},
    {0x4A, "Num -"},
    {0x4B, "Num 4"},
    {0x4C, "Num 5"},
    {0x4D, "Num 6"},
    {0x4E, "Num +"},
    {0x4F, "Num 1"},
    {0x50, "Num 2"},
    {0x51, "Num 3"},
    {0x52, "Num 0"},
    {0x53, "Num ."},
    {0x54, "Print Screen"},
    {0x55, "Zenkaku/Hankaku"},
    {0x56, "102nd Key"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x59, "Num ="},
    {0x5C, "Num JP ,"},
    {0x64, "F13"},
    {0x65, "F14"},
    {0x66, "F15"},
    {0x67, "F16"},
    {0x68, "F17"},
    {0x69, "F18"},
    {0x6A, "F19"},
    {0x6B, "F20"},
    {0x6C, "F21"},
    {0x6D, "F22"},
    {0x6E, "F23"},
    {0x70, "Katakana/Hiragana"},
    {0x73, "Ro"},
    {0x76, "F24"},
    {0x79, "Henkan"},
    {0x7B, "Muhenkan"},
    {0x7D, "Yen"},
    {0x7E, "Num ,"},
};

// After the E0 prefix.
constexpr NamedCode kExtendedScanCodes[] = {
    {0x10, "Previous Track"},
    {0x19, "Next Track"},
    {0x1C, "Num Enter"},
    {0x1D, "Right Ctrl"},
    {0x20, "Mute"},
    {0x21, "Calculator"},
    {0x22, "Play/Pause"},
    {0x24, "Stop Media"},
    {0x2E, "Volume Down"},
    {0x30, "Volume Up"},
    {0x32, "Browser Home"},
    {0x35, "Num /"},
    {0x37, "Print Screen"},
    {0x38, "Right Alt"},
    {0x45, "Num Lock"},
    {0x46, "Pause"},
    {0x47, "Home"},
    {0x48, "Up"},
    {0x49, "Page Up"},
    {0x4B, "Left"},
    {0x4D, "Right"},
    {0x4F, "End"},
    {0x50, "Down"},
    {0x51, "Page Down"},
    {0x52, "Insert"},
    {0x53, "Delete"},
    {0x5B, "Left Windows"},
    {0x5C, "Right Windows"},
    {0x5D, "Menu"},
    {0x5E, "Power"},
    {0x5F, "Sleep"},
    {0x63, "Wake"},
    {0x65, "Browser Search"},
    {0x66, "Browser Favourites"},
    {0x67, "Browser Refresh"},
    {0x68, "Browser Stop"},
    {0x69, "Browser Forward"},
    {0x6A, "Browser Back"},
    {0x6B, "My Computer"},
    {0x6C, "Mail"},
    {0x6D, "Media Select"},
};

// Kept apart from the tables because its prefix is E1, while the scan code tables cover only codes
// with no prefix or with E0.
constexpr std::uint16_t kPauseScanCode = 0xE11D;

// Letters and digits are entered as characters because their virtual-key codes equal the ASCII
// values: 'A' is 0x41. This holds for capitals only, as a small 'a' would be 0x61, the code of Num
// 1.
constexpr NamedCode kVirtualKeys[] = {
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0D, "Enter"},
    {0x10, "Shift"},
    {0x11, "Ctrl"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x1B, "Esc"},
    {0x20, "Space"},
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left"},
    {0x26, "Up"},
    {0x27, "Right"},
    {0x28, "Down"},
    {0x2C, "Print Screen"},
    {0x2D, "Insert"},
    {0x2E, "Delete"},
    {0x2F, "Help"},
    {'0', "0"},
    {'1', "1"},
    {'2', "2"},
    {'3', "3"},
    {'4', "4"},
    {'5', "5"},
    {'6', "6"},
    {'7', "7"},
    {'8', "8"},
    {'9', "9"},
    {'A', "A"},
    {'B', "B"},
    {'C', "C"},
    {'D', "D"},
    {'E', "E"},
    {'F', "F"},
    {'G', "G"},
    {'H', "H"},
    {'I', "I"},
    {'J', "J"},
    {'K', "K"},
    {'L', "L"},
    {'M', "M"},
    {'N', "N"},
    {'O', "O"},
    {'P', "P"},
    {'Q', "Q"},
    {'R', "R"},
    {'S', "S"},
    {'T', "T"},
    {'U', "U"},
    {'V', "V"},
    {'W', "W"},
    {'X', "X"},
    {'Y', "Y"},
    {'Z', "Z"},
    {0x5B, "Left Windows"},
    {0x5C, "Right Windows"},
    {0x5D, "Menu"},
    {0x5F, "Sleep"},
    {0x60, "Num 0"},
    {0x61, "Num 1"},
    {0x62, "Num 2"},
    {0x63, "Num 3"},
    {0x64, "Num 4"},
    {0x65, "Num 5"},
    {0x66, "Num 6"},
    {0x67, "Num 7"},
    {0x68, "Num 8"},
    {0x69, "Num 9"},
    {0x6A, "Num *"},
    {0x6B, "Num +"},
    {0x6C, "Num ,"},
    {0x6D, "Num -"},
    {0x6E, "Num ."},
    {0x6F, "Num /"},
    {0x70, "F1"},
    {0x71, "F2"},
    {0x72, "F3"},
    {0x73, "F4"},
    {0x74, "F5"},
    {0x75, "F6"},
    {0x76, "F7"},
    {0x77, "F8"},
    {0x78, "F9"},
    {0x79, "F10"},
    {0x7A, "F11"},
    {0x7B, "F12"},
    {0x7C, "F13"},
    {0x7D, "F14"},
    {0x7E, "F15"},
    {0x7F, "F16"},
    {0x80, "F17"},
    {0x81, "F18"},
    {0x82, "F19"},
    {0x83, "F20"},
    {0x84, "F21"},
    {0x85, "F22"},
    {0x86, "F23"},
    {0x87, "F24"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0xA0, "Left Shift"},
    {0xA1, "Right Shift"},
    {0xA2, "Left Ctrl"},
    {0xA3, "Right Ctrl"},
    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},
    {0xA6, "Browser Back"},
    {0xA7, "Browser Forward"},
    {0xA8, "Browser Refresh"},
    {0xA9, "Browser Stop"},
    {0xAA, "Browser Search"},
    {0xAB, "Browser Favourites"},
    {0xAC, "Browser Home"},
    {0xAD, "Mute"},
    {0xAE, "Volume Down"},
    {0xAF, "Volume Up"},
    {0xB0, "Next Track"},
    {0xB1, "Previous Track"},
    {0xB2, "Stop Media"},
    {0xB3, "Play/Pause"},
    {0xB4, "Mail"},
    {0xB5, "Media Select"},
    {0xB6, "My Computer"},
    {0xB7, "Calculator"},
    {0xBA, ";"},
    {0xBB, "="},
    {0xBC, ","},
    {0xBD, "-"},
    {0xBE, "."},
    {0xBF, "/"},
    {0xC0, "`"},
    {0xDB, "["},
    {0xDC, "\\"},
    {0xDD, "]"},
    {0xDE, "'"},
    {0xE2, "102nd Key"},
};

using Names = std::array<const char*, 256>;

// The order of the pairs does not matter, but if a code is listed twice the later name replaces
// the earlier one.
template <std::size_t N> constexpr Names namesOf(const NamedCode (&pairs)[N]) {
    // The empty braces set every slot to null, which is how nameIn recognises a code without a
    // name.
    Names names{};
    for (const NamedCode& p : pairs) {
        // A code above 0xFF would lie outside the array; since the tables are constexpr, such an
        // entry stops the build instead of writing out of bounds at run time.
        names[p.code] = p.name;
    }
    return names;
}

constexpr Names kPlain = namesOf(kPlainScanCodes);
// Indexed by the low byte alone, so it cannot be merged with kPlain: 0x1C is Enter there and Num
// Enter here.
constexpr Names kExtended = namesOf(kExtendedScanCodes);
constexpr Names kVirtual = namesOf(kVirtualKeys);

std::string_view nameIn(const Names& names, std::uint32_t code) {
    // The size test comes first because callers may pass any 32-bit value; 300, for example, gives
    // null without touching the array.
    const char* name = code < names.size() ? names[code] : nullptr;
    // A string_view must not be built from a null pointer, so a gap is turned into an empty view
    // here.
    return name == nullptr ? std::string_view() : std::string_view(name);
}

} // namespace

std::string_view scanCodeName(std::int32_t code) {
    // Must run before the cast below, which drops the high bits: 0x1001E would otherwise become
    // 0x001E and be named "A".
    if (!KeyOutput::isSendableScanCode(code)) {
        return {};
    }
    // Brings the signed form from key.cfg back to its bit pattern: -8163 becomes 65536 - 8163 =
    // 57373, which is 0xE01D. The prefix is then 0xE0 and the low byte 0x1D, giving "Right Ctrl".
    const auto pattern = static_cast<std::uint16_t>(code);
    // Compares all 16 bits, so any other code with the E1 prefix falls through to the last line
    // and gets an empty name.
    if (pattern == kPauseScanCode) {
        return "Pause";
    }
    const unsigned prefix = pattern >> 8;
    if (prefix == 0xE0) {
        return nameIn(kExtended, pattern & 0xFFu);
    }
    // Without a prefix the pattern is at most 0xFF and needs no mask. Other prefixes must not be
    // cut down to their low byte, or 0x0147 would pass for "Num 7".
    return prefix == 0 ? nameIn(kPlain, pattern) : std::string_view();
}

std::string_view virtualKeyName(std::int32_t code) {
    // Unlike scan codes, virtual-key codes have no signed 16-bit form to undo, so a negative value
    // names no key. Values above 0xFF are left to the size test in nameIn.
    return code < 0 ? std::string_view() : nameIn(kVirtual, static_cast<std::uint32_t>(code));
}

} // namespace trelvane
