/*
 * Checks the names given to scan codes and virtual-key codes, and that a code belonging to no key
 * yields an empty string. Two tests run through fixed lists of codes grouped by family. The other
 * two take their codes from a shifter's key tables, filled by a reset or by passing key file lines
 * to `applyKeyLine`, so they also show that the naming functions accept codes in the form the
 * reader stores.
 */
#include "ui/KeyNames.h"

#include "files/gen_file.h"
#include "platform/scripted/SettingsRig.h"

#include <gtest/gtest.h>

#include <string>

namespace trelvane {
namespace {

// A code as the key tables hold it: key.cfg's "&HE01D" is read as a signed 16-bit number.
constexpr std::int32_t held(std::uint16_t pattern) {
    // 0xE11D is 57629 and becomes 57629 - 65536 = -7907; widening to 32 bits then keeps the sign.
    return static_cast<std::int16_t>(pattern);
}

// The code is 32 bits wide so that a row can hold values outside the signed 16-bit range. The
// family serves only to label a failure.
struct Named {
    const char* family;
    std::int32_t code;
    const char* name;
};

TEST(KeyNames, ScanCodesByFamily) {
    // The prefix decides between keys that share a low byte: 0x1D is Left Ctrl, 0xE01D Right Ctrl
    // and 0xE11D Pause. The "not sent" rows make sure that nothing is cut to 16 bits first:
    // 0x10002 would otherwise turn into 0x0002, the key 1, and a positive 0xE01D would pass for
    // Right Ctrl.
    const Named cases[] = {
        {"digit", 0x02, "1"},
        {"digit", 0x08, "7"},
        {"digit", 0x0B, "0"},
        {"letter", 0x10, "Q"},
        {"letter", 0x1E, "A"},
        {"letter", 0x2C, "Z"},
        {"letter", 0x2E, "C"},
        {"function", 0x3B, "F1"},
        {"function", 0x40, "F6"},
        {"function", 0x44, "F10"},
        {"function", 0x57, "F11"},
        {"function", 0x58, "F12"},
        {"function", 0x64, "F13"},
        {"function", 0x76, "F24"},
        {"keypad", 0x4F, "Num 1"},
        {"keypad", 0x52, "Num 0"},
        {"keypad", 0x47, "Num 7"},
        {"keypad", 0x37, "Num *"},
        {"keypad", 0x4A, "Num -"},
        {"keypad", 0x4E, "Num +"},
        {"keypad", 0x53, "Num ."},
        {"keypad after E0", held(0xE035), "Num /"},
        {"keypad after E0", held(0xE01C), "Num Enter"},
        {"modifier", 0x2A, "Left Shift"},
        {"modifier", 0x36, "Right Shift"},
        {"modifier", 0x1D, "Left Ctrl"},
        {"modifier after E0", held(0xE01D), "Right Ctrl"},
        {"modifier", 0x38, "Left Alt"},
        {"modifier after E0", held(0xE038), "Right Alt"},
        {"arrow", held(0xE048), "Up"},
        {"arrow", held(0xE050), "Down"},
        {"arrow", held(0xE04B), "Left"},
        {"arrow", held(0xE04D), "Right"},
        {"navigation", held(0xE049), "Page Up"},
        {"navigation", held(0xE051), "Page Down"},
        {"navigation", held(0xE052), "Insert"},
        {"navigation", held(0xE053), "Delete"},
        {"navigation", held(0xE047), "Home"},
        {"navigation", held(0xE04F), "End"},
        {"editing", 0x1C, "Enter"},
        {"editing", 0x39, "Space"},
        {"editing", 0x0E, "Backspace"},
        {"editing", 0x0F, "Tab"},
        {"editing", 0x01, "Esc"},
        {"punctuation", 0x0C, "-"},
        {"punctuation", 0x2B, "\\"},
        {"punctuation", 0x33, ","},
        {"lock", 0x3A, "Caps Lock"},
        {"lock", 0x45, "Num Lock"},
        {"prefix E1", held(0xE11D), "Pause"},
        {"media after E0", held(0xE020), "Mute"},
        {"no key: zero", 0, ""},
        {"no key: DirectInput's own code of Right Ctrl", 0x9D, ""},
        {"no key: unused plain", 0x5A, ""},
        {"no key: unused after E0", held(0xE001), ""},
        {"no key: the fake Shift after E0", held(0xE02A), ""},
        {"no key: another prefix", held(0xE21D), ""},
        {"no key: E1 with another code", held(0xE11E), ""},
        {"no key: &HFFFF", -1, ""},
        {"not sent: Right Ctrl beyond 16 bits signed", 0xE01D, ""},
        {"not sent: beyond 16 bits", 0x10002, ""},
        {"not sent: below 16 bits signed", -32769, ""},
    };
    for (const Named& c : cases) {
        // A mismatch does not stop the loop, so one run lists all wrong codes. They print in
        // decimal: Right Ctrl shows as -8163.
        EXPECT_EQ(scanCodeName(c.code), c.name) << c.family << " " << c.code;
    }
}

TEST(KeyNames, VirtualKeyCodesByFamily) {
    // Digits and letters are their own character codes, and function keys count up from 0x70, so
    // 0x75 is F6 and 0x87, 23 further on, is F24. Keypad digits have codes of their own and need
    // no prefix. 0x141 has the low byte of 'A' (0x41) and must still give no name, and 0x40 lies
    // just before 'A'.
    const Named cases[] = {
        {"digit", '7', "7"},
        {"digit", '0', "0"},
        {"letter", 'A', "A"},
        {"letter", 'Z', "Z"},
        {"function", 0x70, "F1"},
        {"function", 0x75, "F6"},
        {"function", 0x87, "F24"},
        {"keypad", 0x61, "Num 1"},
        {"keypad", 0x60, "Num 0"},
        {"keypad", 0x6F, "Num /"},
        {"keypad", 0x6A, "Num *"},
        {"modifier", 0xA0, "Left Shift"},
        {"modifier", 0xA3, "Right Ctrl"},
        {"modifier", 0xA5, "Right Alt"},
        {"either modifier", 0x10, "Shift"},
        {"either modifier", 0x11, "Ctrl"},
        {"either modifier", 0x12, "Alt"},
        {"arrow", 0x26, "Up"},
        {"arrow", 0x28, "Down"},
        {"arrow", 0x25, "Left"},
        {"arrow", 0x27, "Right"},
        {"navigation", 0x21, "Page Up"},
        {"navigation", 0x2D, "Insert"},
        {"navigation", 0x2E, "Delete"},
        {"editing", 0x0D, "Enter"},
        {"editing", 0x20, "Space"},
        {"editing", 0x08, "Backspace"},
        {"punctuation", 0xBA, ";"},
        {"punctuation", 0xDC, "\\"},
        {"lock", 0x90, "Num Lock"},
        {"no key: zero", 0, ""},
        {"no key: a mouse button", 0x01, ""},
        {"no key: unassigned", 0x07, ""},
        {"no key: between the digits and the letters", 0x40, ""},
        {"no key: unassigned", 0x88, ""},
        {"no key: 255", 0xFF, ""},
        {"no key: beyond a byte", 0x141, ""},
        {"no key: &HFFFF", -1, ""},
    };
    for (const Named& c : cases) {
        EXPECT_EQ(virtualKeyName(c.code), c.name) << c.family << " " << c.code;
    }
}

// The tables after a reset, and those the generated key.cfg gives through the reader.
TEST(KeyNames, EveryCodeOfTheDefaultKeyTablesHasAName) {
    SettingsRig rig;
    // Copied by value, because the lines applied below change the rig's tables in place.
    const KeyTables reset = rig.shifter.keys;
    // The text needs a variable of its own: the split gives views into it, and they must stay
    // valid for the whole loop.
    const std::string keyFile = keyFileText();
    for (std::string_view line : splitSettingsLines(keyFile)) {
        // Every line is handed over, comments and blank ones included, as the reader has to cope
        // with them anyway.
        applyKeyLine(rig.ctx, line);
    }
    const KeyTables generated = rig.shifter.keys;
    for (const KeyTables* keys : {&reset, &generated}) {
        for (std::size_t i = 0; i < keys->ScanKeyTable.size(); ++i) {
            // The index completes the line name, so a failure reads DXGG3 or LFSG7 and points to
            // the entry.
            EXPECT_NE(scanCodeName(keys->ScanKeyTable[i]), "") << "DXGG" << i;
            EXPECT_NE(virtualKeyName(keys->VirtualKeyTable[i]), "") << "LFSG" << i;
        }
    }
    // A name that is not empty could still be the wrong one, so two are fixed here. The generated
    // file has gear 3 as &H8, and scan code 0x08 is the key 7.
    EXPECT_EQ(scanCodeName(generated.ScanKeyTable[3]), "7");
    EXPECT_EQ(virtualKeyName(generated.VirtualKeyTable[6]), "0");
}

// Codes after E0 reach the tables through the key file's reader as negative numbers.
TEST(KeyNames, ExtendedCodesAsTheKeyFileGivesThem) {
    SettingsRig rig;
    // The codes go in as text rather than through `held`, so this fails if the reader stored
    // &HE01D as 57373 instead of -8163, a value for which there is no name.
    for (std::string_view line : {"DXGG1=&HE01D", "DXGG2=&HE01C", "DXGG3=&HE048", "DXGG4=&HE11D"}) {
        applyKeyLine(rig.ctx, line);
    }
    // The digit after DXGG is the index: the first line fills entry 1, and entry 0 is left alone.
    const auto& scan = rig.shifter.keys.ScanKeyTable;
    EXPECT_EQ(scanCodeName(scan[1]), "Right Ctrl");
    EXPECT_EQ(scanCodeName(scan[2]), "Num Enter");
    EXPECT_EQ(scanCodeName(scan[3]), "Up");
    EXPECT_EQ(scanCodeName(scan[4]), "Pause");
}

} // namespace
} // namespace trelvane
