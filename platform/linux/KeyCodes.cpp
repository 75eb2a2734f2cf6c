/*
 * Turns set 1 scan codes and Windows virtual-key codes into Linux input key codes through
 * 256-entry tables, all worked out at compile time. The pair lists below are expanded by lookup()
 * into tables indexed by code, where 0 stands for no key. The same tables are then scanned to list
 * the key codes they can give, once in full and once without the keys the system acts on, so a new
 * pair reaches those lists by itself. The public functions only read these constants and keep no
 * state, so they need no set-up call and no order.
 */
#include "platform/linux/KeyCodes.h"

#include "engine/ScanCodes.h"

#include <linux/input-event-codes.h>

#include <array>
#include <cstddef>

namespace trelvane {

namespace {

// One row of a pair list, used only as input to lookup().
struct CodeKey {
    // Index into a 256-entry table, so at most 0xFF: a larger one stops the build. For E0 codes it
    // is the byte after the prefix.
    std::uint16_t code;
    // Must be below KEY_CNT, since keysOfTables() uses it as an index.
    std::uint16_t key;
};

// Scan codes of set 1 without prefix beyond the run 0x01 to 0x58, whose codes are the
// Linux key codes themselves; and 0x54 (Alt+SysRq) in that run, as 84 is no Linux key.
constexpr CodeKey kPlainScanCodes[] = {
    {0x54, KEY_SYSRQ},    {0x59, KEY_KPEQUAL}, {0x5C, KEY_KPJPCOMMA},
    {0x64, KEY_F13},      {0x65, KEY_F14},     {0x66, KEY_F15},
    {0x67, KEY_F16},      {0x68, KEY_F17},     {0x69, KEY_F18},
    {0x6A, KEY_F19},      {0x6B, KEY_F20},     {0x6C, KEY_F21},
    {0x6D, KEY_F22},      {0x6E, KEY_F23},     {0x70, KEY_KATAKANAHIRAGANA},
    {0x73, KEY_RO},       {0x76, KEY_F24},     {0x79, KEY_HENKAN},
    {0x7B, KEY_MUHENKAN}, {0x7D, KEY_YEN},     {0x7E, KEY_KPCOMMA},
};

// Scan codes after the E0 prefix. E0 45 is how Windows writes Num Lock when it maps the key
// to a code; E0 46 is Ctrl+Break.
constexpr CodeKey kExtendedScanCodes[] = {
    {0x10, KEY_PREVIOUSSONG}, {0x19, KEY_NEXTSONG},  {0x1C, KEY_KPENTER},   {0x1D, KEY_RIGHTCTRL},
    {0x20, KEY_MUTE},         {0x21, KEY_CALC},      {0x22, KEY_PLAYPAUSE}, {0x24, KEY_STOPCD},
    {0x2E, KEY_VOLUMEDOWN},   {0x30, KEY_VOLUMEUP},  {0x32, KEY_HOMEPAGE},  {0x35, KEY_KPSLASH},
    {0x37, KEY_SYSRQ},        {0x38, KEY_RIGHTALT},  {0x45, KEY_NUMLOCK},   {0x46, KEY_PAUSE},
    {0x47, KEY_HOME},         {0x48, KEY_UP},        {0x49, KEY_PAGEUP},    {0x4B, KEY_LEFT},
    {0x4D, KEY_RIGHT},        {0x4F, KEY_END},       {0x50, KEY_DOWN},      {0x51, KEY_PAGEDOWN},
    {0x52, KEY_INSERT},       {0x53, KEY_DELETE},    {0x5B, KEY_LEFTMETA},  {0x5C, KEY_RIGHTMETA},
    {0x5D, KEY_COMPOSE},      {0x5E, KEY_POWER},     {0x5F, KEY_SLEEP},     {0x63, KEY_WAKEUP},
    {0x65, KEY_SEARCH},       {0x66, KEY_BOOKMARKS}, {0x67, KEY_REFRESH},   {0x68, KEY_STOP},
    {0x69, KEY_FORWARD},      {0x6A, KEY_BACK},      {0x6B, KEY_COMPUTER},  {0x6C, KEY_MAIL},
    {0x6D, KEY_MEDIA},
};

// The prefix here is E1, not E0, so neither scan code table has a place for it;
// linuxKeyForScanCode() compares with it before it reads a table.
constexpr std::uint16_t kPauseScanCode = 0xE11D;

// Windows virtual-key codes; punctuation as on the US layout, which names the keys by
// their place.
constexpr CodeKey kVirtualKeys[] = {
    {0x08, KEY_BACKSPACE},  {0x09, KEY_TAB},
    {0x0D, KEY_ENTER},      {0x10, KEY_LEFTSHIFT},
    {0x11, KEY_LEFTCTRL},   {0x12, KEY_LEFTALT},
    {0x13, KEY_PAUSE},      {0x14, KEY_CAPSLOCK},
    {0x1B, KEY_ESC},        {0x20, KEY_SPACE},
    {0x21, KEY_PAGEUP},     {0x22, KEY_PAGEDOWN},
    {0x23, KEY_END},        {0x24, KEY_HOME},
    {0x25, KEY_LEFT},       {0x26, KEY_UP},
    {0x27, KEY_RIGHT},      {0x28, KEY_DOWN},
    {0x2C, KEY_SYSRQ},      {0x2D, KEY_INSERT},
    {0x2E, KEY_DELETE},     {0x2F, KEY_HELP},
    {'0', KEY_0},           {'1', KEY_1},
    {'2', KEY_2},           {'3', KEY_3},
    {'4', KEY_4},           {'5', KEY_5},
    {'6', KEY_6},           {'7', KEY_7},
    {'8', KEY_8},           {'9', KEY_9},
    {'A', KEY_A},           {'B', KEY_B},
    {'C', KEY_C},           {'D', KEY_D},
    {'E', KEY_E},           {'F', KEY_F},
    {'G', KEY_G},           {'H', KEY_H},
    {'I', KEY_I},           {'J', KEY_J},
    {'K', KEY_K},           {'L', KEY_L},
    {'M', KEY_M},           {'N', KEY_N},
    {'O', KEY_O},           {'P', KEY_P},
    {'Q', KEY_Q},           {'R', KEY_R},
    {'S', KEY_S},           {'T', KEY_T},
    {'U', KEY_U},           {'V', KEY_V},
    {'W', KEY_W},           {'X', KEY_X},
    {'Y', KEY_Y},           {'Z', KEY_Z},
    {0x5B, KEY_LEFTMETA},   {0x5C, KEY_RIGHTMETA},
    {0x5D, KEY_COMPOSE},    {0x5F, KEY_SLEEP},
    {0x60, KEY_KP0},        {0x61, KEY_KP1},
    {0x62, KEY_KP2},        {0x63, KEY_KP3},
    {0x64, KEY_KP4},        {0x65, KEY_KP5},
    {0x66, KEY_KP6},        {0x67, KEY_KP7},
    {0x68, KEY_KP8},        {0x69, KEY_KP9},
    {0x6A, KEY_KPASTERISK}, {0x6B, KEY_KPPLUS},
    {0x6C, KEY_KPCOMMA},    {0x6D, KEY_KPMINUS},
    {0x6E, KEY_KPDOT},      {0x6F, KEY_KPSLASH},
    {0x70, KEY_F1},         {0x71, KEY_F2},
    {0x72, KEY_F3},         {0x73, KEY_F4},
    {0x74, KEY_F5},         {0x75, KEY_F6},
    {0x76, KEY_F7},         {0x77, KEY_F8},
    {0x78, KEY_F9},         {0x79, KEY_F10},
    {0x7A, KEY_F11},        {0x7B, KEY_F12},
    {0x7C, KEY_F13},        {0x7D, KEY_F14},
    {0x7E, KEY_F15},        {0x7F, KEY_F16},
    {0x80, KEY_F17},        {0x81, KEY_F18},
    {0x82, KEY_F19},        {0x83, KEY_F20},
    {0x84, KEY_F21},        {0x85, KEY_F22},
    {0x86, KEY_F23},        {0x87, KEY_F24},
    {0x90, KEY_NUMLOCK},    {0x91, KEY_SCROLLLOCK},
    {0xA0, KEY_LEFTSHIFT},  {0xA1, KEY_RIGHTSHIFT},
    {0xA2, KEY_LEFTCTRL},   {0xA3, KEY_RIGHTCTRL},
    {0xA4, KEY_LEFTALT},    {0xA5, KEY_RIGHTALT},
    {0xA6, KEY_BACK},       {0xA7, KEY_FORWARD},
    {0xA8, KEY_REFRESH},    {0xA9, KEY_STOP},
    {0xAA, KEY_SEARCH},     {0xAB, KEY_BOOKMARKS},
    {0xAC, KEY_HOMEPAGE},   {0xAD, KEY_MUTE},
    {0xAE, KEY_VOLUMEDOWN}, {0xAF, KEY_VOLUMEUP},
    {0xB0, KEY_NEXTSONG},   {0xB1, KEY_PREVIOUSSONG},
    {0xB2, KEY_STOPCD},     {0xB3, KEY_PLAYPAUSE},
    {0xB4, KEY_MAIL},       {0xB5, KEY_MEDIA},
    {0xB6, KEY_COMPUTER},   {0xB7, KEY_CALC},
    {0xBA, KEY_SEMICOLON},  {0xBB, KEY_EQUAL},
    {0xBC, KEY_COMMA},      {0xBD, KEY_MINUS},
    {0xBE, KEY_DOT},        {0xBF, KEY_SLASH},
    {0xC0, KEY_GRAVE},      {0xDB, KEY_LEFTBRACE},
    {0xDC, KEY_BACKSLASH},  {0xDD, KEY_RIGHTBRACE},
    {0xDE, KEY_APOSTROPHE}, {0xE2, KEY_102ND},
};

using Lookup = std::array<std::uint16_t, 256>;

// Spreads the pairs over a zeroed table, so a code without a pair gives 0. If a code stands in the
// list twice, the later pair wins.
template <std::size_t N> constexpr Lookup lookup(const CodeKey (&pairs)[N], bool withPlainRun) {
    Lookup table{};
    if (withPlainRun) {
        for (std::uint16_t code = 0x01; code <= 0x58; ++code) {
            table[code] = code;
        }
    }
    // The pairs come after the run so that they can override it: table[0x54] is first 84, then
    // KEY_SYSRQ.
    for (const CodeKey& p : pairs) {
        table[p.code] = p.key;
    }
    return table;
}

// Only this table takes the run. With it, kExtended would answer E0 11, which has no pair, with 17
// (KEY_W) instead of 0.
constexpr Lookup kPlain = lookup(kPlainScanCodes, true);
constexpr Lookup kExtended = lookup(kExtendedScanCodes, false);
constexpr Lookup kVirtual = lookup(kVirtualKeys, false);

using KeySet = std::array<bool, KEY_CNT>;

// Marks each key code that a table gives, with the key code as index. Keys reached by several
// codes fall together: virtual keys 0x10 and 0xA0 both mark KEY_LEFTSHIFT.
constexpr KeySet keysOfTables() {
    KeySet set{};
    for (const Lookup* table : {&kPlain, &kExtended, &kVirtual}) {
        for (std::uint16_t key : *table) {
            set[key] = true;
        }
    }
    // linuxKeyForScanCode() also gives this key without a table, so it is marked whatever the
    // tables hold.
    set[KEY_PAUSE] = true;
    // The empty table entries are 0 and have marked this code in the loop, so it must be cleared
    // after it; otherwise "no key" would be listed as a key.
    set[KEY_RESERVED] = false;
    return set;
}

// Constexpr so that the compile-time key list and isLinuxSystemKey() share one definition and
// cannot disagree.
constexpr bool isSystemKey(std::uint16_t key) {
    return key == KEY_POWER || key == KEY_SLEEP || key == KEY_WAKEUP || key == KEY_LEFTMETA ||
           key == KEY_RIGHTMETA;
}

constexpr KeySet keysOfTablesWithoutSystemKeys() {
    KeySet set = keysOfTables();
    for (std::size_t key = 0; key < set.size(); ++key) {
        set[key] = set[key] && !isSystemKey(static_cast<std::uint16_t>(key));
    }
    return set;
}

// Gives listKeys() its array size, which has to be known at compile time.
constexpr std::size_t countKeys(const KeySet& set) {
    std::size_t n = 0;
    for (bool in : set) {
        n += in ? 1 : 0;
    }
    return n;
}

// Packs the marked indexes into an array, ascending because the set is walked upwards: marks at 30
// and 42 give {30, 42}. N must equal countKeys(set); a larger N would leave zeros at the end that
// read as key codes.
template <std::size_t N> constexpr std::array<std::uint16_t, N> listKeys(const KeySet& set) {
    std::array<std::uint16_t, N> keys{};
    std::size_t n = 0;
    for (std::size_t key = 0; key < set.size(); ++key) {
        if (set[key]) {
            keys[n++] = static_cast<std::uint16_t>(key);
        }
    }
    return keys;
}

// The set is computed once for the size and once for the content, as a function parameter cannot
// serve as a template argument.
constexpr auto kKeysOfTables = listKeys<countKeys(keysOfTables())>(keysOfTables());
constexpr auto kDeviceKeys =
    listKeys<countKeys(keysOfTablesWithoutSystemKeys())>(keysOfTablesWithoutSystemKeys());

} // namespace

// Brings code and flag into one full code, then picks the table by its high byte. The full code
// 0x001D gives KEY_LEFTCTRL from the plain run, 0xE01D gives KEY_RIGHTCTRL from kExtended.
std::uint16_t linuxKeyForScanCode(std::uint16_t scanCode, bool extended) {
    const std::uint16_t code = fullScanCode(scanCode, extended);
    if (code == kPauseScanCode) {
        return KEY_PAUSE;
    }
    if (isExtendedScanCode(code)) {
        return kExtended[code & 0xFF];
    }
    // The test on the high byte also keeps the index inside the table: 0x0154 gives 0 and is not
    // read as 0x54.
    return (code >> 8) == 0 ? kPlain[code] : 0;
}

// The parameter is 16 bits wide but the table ends at 0xFF, so larger codes give 0 without a read.
std::uint16_t linuxKeyForVirtualKey(std::uint16_t virtualKey) {
    return virtualKey < kVirtual.size() ? kVirtual[virtualKey] : 0;
}

// The span points at a constant that lives as long as the program, so callers may keep it.
std::span<const std::uint16_t> linuxKeysOfTables() {
    return kKeysOfTables;
}

bool isLinuxSystemKey(std::uint16_t key) {
    return isSystemKey(key);
}

std::span<const std::uint16_t> linuxKeysWithoutSystemKeys() {
    return kDeviceKeys;
}

} // namespace trelvane
