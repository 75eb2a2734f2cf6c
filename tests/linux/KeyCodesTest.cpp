/*
 * Checks the lookups that turn Windows-style scan codes and virtual-key codes into Linux input key
 * codes, where 0 means no key. A table of known keys and lists of codes that must give nothing pin
 * single results; a sweep over the 16-bit range then ties the lookups to the key set they publish.
 * The last test takes its codes from the form itself: it runs a menu command against scripted
 * backends, parses the message shown, and feeds the parsed codes back into both lookups.
 */
#include "platform/linux/KeyCodes.h"

#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace trelvane {
namespace {

// Usable as a marker because 0xFFFF is no real code: CodesWithoutKey expects 0 for it from both
// lookups.
constexpr std::uint16_t kNone = 0xFFFF; // the key has no code of that kind

// One physical key and the codes that must lead to it; either code may be kNone, which skips that
// lookup.
struct UsualKey {
    const char* name;
    std::uint16_t scan; // set 1, E0-prefixed as 0xE0nn
    std::uint16_t vk;
    std::uint16_t key;
};

// Includes the places where the numbering is irregular. Scan codes jump from 0x58 (F12) to 0x64
// (F13) and from 0x6E (F23) to 0x76 (F24), while the virtual keys run on. Keypad Enter has a scan
// code alone, and the side-neutral Shift, Ctrl and Alt have a virtual key alone, which must give
// the left key.
const UsualKey kUsualKeys[] = {
    {"Esc", 0x01, 0x1B, KEY_ESC},
    {"1", 0x02, '1', KEY_1},
    {"0", 0x0B, '0', KEY_0},
    {"minus", 0x0C, 0xBD, KEY_MINUS},
    {"equal", 0x0D, 0xBB, KEY_EQUAL},
    {"Backspace", 0x0E, 0x08, KEY_BACKSPACE},
    {"Tab", 0x0F, 0x09, KEY_TAB},
    {"Q", 0x10, 'Q', KEY_Q},
    {"P", 0x19, 'P', KEY_P},
    {"left bracket", 0x1A, 0xDB, KEY_LEFTBRACE},
    {"right bracket", 0x1B, 0xDD, KEY_RIGHTBRACE},
    {"Enter", 0x1C, 0x0D, KEY_ENTER},
    {"left Ctrl", 0x1D, 0xA2, KEY_LEFTCTRL},
    {"A", 0x1E, 'A', KEY_A},
    {"semicolon", 0x27, 0xBA, KEY_SEMICOLON},
    {"apostrophe", 0x28, 0xDE, KEY_APOSTROPHE},
    {"grave", 0x29, 0xC0, KEY_GRAVE},
    {"left Shift", 0x2A, 0xA0, KEY_LEFTSHIFT},
    {"backslash", 0x2B, 0xDC, KEY_BACKSLASH},
    {"Z", 0x2C, 'Z', KEY_Z},
    {"C", 0x2E, 'C', KEY_C},
    {"M", 0x32, 'M', KEY_M},
    {"comma", 0x33, 0xBC, KEY_COMMA},
    {"full stop", 0x34, 0xBE, KEY_DOT},
    {"slash", 0x35, 0xBF, KEY_SLASH},
    {"right Shift", 0x36, 0xA1, KEY_RIGHTSHIFT},
    {"keypad *", 0x37, 0x6A, KEY_KPASTERISK},
    {"left Alt", 0x38, 0xA4, KEY_LEFTALT},
    {"Space", 0x39, 0x20, KEY_SPACE},
    {"Caps Lock", 0x3A, 0x14, KEY_CAPSLOCK},
    {"F1", 0x3B, 0x70, KEY_F1},
    {"F10", 0x44, 0x79, KEY_F10},
    {"Num Lock", 0x45, 0x90, KEY_NUMLOCK},
    {"Scroll Lock", 0x46, 0x91, KEY_SCROLLLOCK},
    {"keypad 7", 0x47, 0x67, KEY_KP7},
    {"keypad -", 0x4A, 0x6D, KEY_KPMINUS},
    {"keypad 5", 0x4C, 0x65, KEY_KP5},
    {"keypad +", 0x4E, 0x6B, KEY_KPPLUS},
    {"keypad 0", 0x52, 0x60, KEY_KP0},
    {"keypad .", 0x53, 0x6E, KEY_KPDOT},
    {"Print Screen", 0xE037, 0x2C, KEY_SYSRQ},
    {"102nd key", 0x56, 0xE2, KEY_102ND},
    {"F11", 0x57, 0x7A, KEY_F11},
    {"F12", 0x58, 0x7B, KEY_F12},
    {"F13", 0x64, 0x7C, KEY_F13},
    {"F23", 0x6E, 0x86, KEY_F23},
    {"F24", 0x76, 0x87, KEY_F24},
    {"keypad Enter", 0xE01C, kNone, KEY_KPENTER},
    {"right Ctrl", 0xE01D, 0xA3, KEY_RIGHTCTRL},
    {"keypad /", 0xE035, 0x6F, KEY_KPSLASH},
    {"right Alt", 0xE038, 0xA5, KEY_RIGHTALT},
    {"Pause", 0xE11D, 0x13, KEY_PAUSE},
    {"Home", 0xE047, 0x24, KEY_HOME},
    {"Up", 0xE048, 0x26, KEY_UP},
    {"Page Up", 0xE049, 0x21, KEY_PAGEUP},
    {"Left", 0xE04B, 0x25, KEY_LEFT},
    {"Right", 0xE04D, 0x27, KEY_RIGHT},
    {"End", 0xE04F, 0x23, KEY_END},
    {"Down", 0xE050, 0x28, KEY_DOWN},
    {"Page Down", 0xE051, 0x22, KEY_PAGEDOWN},
    {"Insert", 0xE052, 0x2D, KEY_INSERT},
    {"Delete", 0xE053, 0x2E, KEY_DELETE},
    {"left Windows", 0xE05B, 0x5B, KEY_LEFTMETA},
    {"right Windows", 0xE05C, 0x5C, KEY_RIGHTMETA},
    {"Menu", 0xE05D, 0x5D, KEY_COMPOSE},
    {"Shift (either)", kNone, 0x10, KEY_LEFTSHIFT},
    {"Ctrl (either)", kNone, 0x11, KEY_LEFTCTRL},
    {"Alt (either)", kNone, 0x12, KEY_LEFTALT},
    {"Mute", 0xE020, 0xAD, KEY_MUTE},
    {"Volume Up", 0xE030, 0xAF, KEY_VOLUMEUP},
};

TEST(KeyCodesTest, UsualKeysByScanCodeAndByVirtualKey) {
    for (const UsualKey& k : kUsualKeys) {
        SCOPED_TRACE(k.name);
        if (k.scan != kNone) {
            EXPECT_EQ(linuxKeyForScanCode(k.scan, false), k.key);
            // Keypad Enter, 0xE01C, is also tried as 0x1C with the flag set; without the flag 0x1C
            // is the main Enter. Pause, 0xE11D, has to stay out: its low byte 0x1D with the flag
            // means right Ctrl.
            if ((k.scan >> 8) == 0xE0) {
                // The extended-key flag on the plain code is the same as the prefix.
                EXPECT_EQ(linuxKeyForScanCode(k.scan & 0xFF, true), k.key);
            }
        }
        if (k.vk != kNone) {
            EXPECT_EQ(linuxKeyForVirtualKey(k.vk), k.key);
        }
    }
}

TEST(KeyCodesTest, PlainScanCodesUpToF12AreTheLinuxCodes) {
    for (std::uint16_t code = 0x01; code <= 0x58; ++code) {
        if (code != 0x54) { // Alt+SysRq; 84 is no Linux key
            EXPECT_EQ(linuxKeyForScanCode(code, false), code) << code;
        }
    }
    // The same Linux key as Print Screen, which the table reaches through 0xE037.
    EXPECT_EQ(linuxKeyForScanCode(0x54, false), KEY_SYSRQ);
}

TEST(KeyCodesTest, CodesWithoutKey) {
    // Near misses of valid codes: 0xAE is C's 0x2E with the release bit 0x80 set, and 0xE11E is
    // one past Pause's 0xE11D. A lookup that masked off high bits would wrongly find a key for
    // some of these.
    const struct {
        const char* name;
        std::uint16_t scan;
    } scans[] = {
        {"zero", 0x0000},
        {"a break code", 0x00AE},
        {"unused plain", 0x005A},
        {"unused after E0", 0xE001},
        {"fake shift after E0", 0xE02A},
        {"another prefix", 0xE21D},
        {"E1 with another code", 0xE11E},
        {"-1 from the key file", 0xFFFF},
    };
    for (const auto& c : scans) {
        EXPECT_EQ(linuxKeyForScanCode(c.scan, false), 0) << c.name;
    }
    // Several sit right at the edge of a valid run: 0x3A follows '9', 0x40 precedes 'A', 0x88
    // follows F24. 0x100 shows that the value is not cut down to a byte.
    for (const std::uint16_t vk : std::initializer_list<std::uint16_t>{
             0x00, 0x01, 0x07, 0x0A, 0x3A, 0x40, 0x88, 0xFF, 0x100, 0xFFFF}) {
        EXPECT_EQ(linuxKeyForVirtualKey(vk), 0) << vk;
    }
}

TEST(KeyCodesTest, TheKeySetHoldsEveryKeyOfTheTablesAndFitsXKeycodes) {
    const auto keys = linuxKeysOfTables();
    // Has to stop the test here, since front() and back() on an empty set are undefined.
    ASSERT_FALSE(keys.empty());
    // The binary search below depends on this order.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    // 0 is the "no key" answer, so it must not be in the set as a key.
    EXPECT_GT(keys.front(), 0);
    // X key codes are these plus 8 and end at 255.
    EXPECT_LE(keys.back() + 8, 255);
    // Accepts 0 as well, because most codes in the sweep have no key.
    auto inSet = [&](std::uint16_t key) {
        return key == 0 || std::binary_search(keys.begin(), keys.end(), key);
    };
    // The counter is wider than the codes: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto c = static_cast<std::uint16_t>(code);
        // ASSERT ends the sweep at the first bad code instead of reporting up to three failures
        // for each of 65536 codes.
        ASSERT_TRUE(inSet(linuxKeyForScanCode(c, false))) << code;
        ASSERT_TRUE(inSet(linuxKeyForScanCode(c, true))) << code;
        ASSERT_TRUE(inSet(linuxKeyForVirtualKey(c))) << code;
    }
}

// The "Scan Code List" and "Virtual Code List" commands of the window, as name=&HXX.
std::map<std::string, unsigned> codeListOfMenu(CommandId command) {
    // These are declared before the form, so they are destroyed after it.
    ScriptedStickReader stick;
    RecordingKeyInjector keys;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    NullDesktop desktop;
    files.files["/app/default.cfg"] = "//profile\r\n";
    files.files["/app/key.cfg"] = "//keys\r\n";
    Form2 form(Form2Services{stick, keys, keys, dialogs, files, desktop, "/app"});
    form.load();
    // Drops whatever loading recorded, so that the one message counted below comes from the menu
    // command.
    dialogs.records.clear();
    form.menu(command);
    const auto texts = dialogs.messageTexts();
    // ASSERT cannot be used in a function that returns a value, so the empty case is handled
    // separately below.
    EXPECT_EQ(texts.size(), 1u);
    std::map<std::string, unsigned> codes;
    if (texts.empty()) {
        return codes;
    }
    const std::string& text = texts[0];
    std::size_t at = 0;
    // Finds each "=&H", walks back to the preceding tab or carriage return for the name, and reads
    // the hex digits after it. From a tab followed by "F11=&H57" comes the name "F11" with 0x57;
    // strtoul stops by itself at the first character that is not a hex digit.
    while ((at = text.find("=&H", at)) != std::string::npos) {
        std::size_t start = at;
        while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\t') {
            --start;
        }
        const std::string name = text.substr(start, at - start);
        codes[name] = static_cast<unsigned>(std::strtoul(text.c_str() + at + 3, nullptr, 16));
        // Moves past this marker; otherwise find would return the same position forever.
        at += 3;
    }
    return codes;
}

TEST(KeyCodesTest, EveryCodeOfTheWindowsCodeListsIsAKey) {
    const auto scan = codeListOfMenu(CommandId::MenuSClist);
    const auto virtualKeys = codeListOfMenu(CommandId::MenuVClist);
    // Without a minimum size, a parse that found nothing would let the loops below pass without
    // checking anything.
    ASSERT_GE(scan.size(), 58u);
    ASSERT_GE(virtualKeys.size(), 58u);
    for (const auto& [name, code] : scan) {
        EXPECT_NE(linuxKeyForScanCode(static_cast<std::uint16_t>(code), false), 0)
            << name << " scan code " << code;
    }
    for (const auto& [name, code] : virtualKeys) {
        EXPECT_NE(linuxKeyForVirtualKey(static_cast<std::uint16_t>(code)), 0)
            << name << " virtual-key code " << code;
    }
    // A key listed in both is the same key whichever way the game is fed.
    int common = 0;
    for (const auto& [name, code] : scan) {
        const auto other = virtualKeys.find(name);
        if (other != virtualKeys.end()) {
            ++common;
            EXPECT_EQ(linuxKeyForScanCode(static_cast<std::uint16_t>(code), false),
                      linuxKeyForVirtualKey(static_cast<std::uint16_t>(other->second)))
                << name;
        }
    }
    // Every name in the scan list must also be in the virtual-key list, which may hold more.
    EXPECT_EQ(common, static_cast<int>(scan.size()));
    // at() throws when the name is missing, which fails the test rather than looking up code 0.
    EXPECT_EQ(linuxKeyForVirtualKey(static_cast<std::uint16_t>(virtualKeys.at("Num9"))), KEY_KP9);
    EXPECT_EQ(linuxKeyForScanCode(static_cast<std::uint16_t>(scan.at("F11")), false), KEY_F11);
}

} // namespace
} // namespace trelvane
