// The menu commands of the main window.
#include "ui/Form2.h"

#include "files/gen_file.h"
#include "files/public.h"

#include <cstdio>
#include <string>

namespace trelvane {

namespace {

const char* const kResetAllQuestion =
    "All interface option and keys will be reset to default, are you sure?\r"
    "(default.cfg and key.cfg won't be modified) \r\r"
    "所有界面选项和按键都将被重置，是否确定？\r"
    "（此操作不会影响default.cfg 和 key.cfg）";

const char* const kAboutText = "Trelvane beta1\r\r"
                               "Questions and ideas: see Help/帮助 in the menu.\r"
                               "2008.11.25";
const char* const kAboutTextChinese = "Trelvane beta1\r\r"
                                      "问题与建议：请查看菜单中的“帮助”。\r"
                                      "2008.11.25";

const char* const kPressModeTopic =
    "Press and hold: the gear key stays down while the stick is in the gear zone.\r"
    "Press then release: the gear key is pressed and released 50 ms later.\r"
    "按住不放：摇杆在档位区内时，档位键一直按住。\r"
    "按后释放：按下档位键，50毫秒后释放。";
// The scan code quoted for the key 0 is the one kScanCodes lists for it; keep the two in step.
const char* const kOptionsTopic =
    "Normal Joystick? ( Auto Center ): the gear stays engaged through neutral until the next "
    "gear is selected.\r"
    "LFS: keys are sent by virtual-key code instead of scan code.\r"
    "N Gear: the key 0 (scan code 0x0B) is held down while the stick is in the neutral zone "
    "(in press then release, it is tapped as the stick enters it).\r"
    "R Gear: the reverse zone R is used.\r"
    "普通摇杆（自动回中）：回到空档时档位保持，直到选择下一个档位。\r"
    "LFS：以虚拟键码代替扫描码发送按键。\r"
    "空档：摇杆在空档区内时按住0键（扫描码0x0B）（按后释放模式下，进入空档区时点按一次）。\r"
    "倒档：使用倒档区R。";
const char* const kZonesTopic =
    "A gear key is sent when the stick comes from the neutral zone, passes the free space "
    "between the zones and enters a gear zone.\r"
    "Modify Zones: button 1 drags the zone under the stick, button 2 grows the zone chosen "
    "below, Redraw shrinks it to a small square. Save the profile to keep the zones.\r"
    "More in help.html (Generate File/生成文件).\r"
    "摇杆从空档区经过区域之间的空隙进入档位区时发送档位键。\r"
    "调整区域：按钮1拖动摇杆所在的区域，按钮2扩大所选的区域，重画将其缩小为小方块。"
    "保存配置文件以保留区域。\r"
    "详情见help.html（生成文件）。";

// Shown by openInNotepad() when neither file exists; the names must match the list it walks.
const char* const kNoSettingsFilesMessage =
    "Neither default.cfg nor key.cfg is in the program folder; Generate File makes them.\r"
    "程序目录中没有default.cfg和key.cfg，可用“生成文件”生成。";

// A key's label as codeList() prints it, with its code. Scan codes follow the layout of the
// keyboard rather than a formula, so they need a table; the virtual-key codes are computed
// instead.
struct NamedCode {
    const char* key;
    unsigned code;
};

// Scan codes (set 1) and virtual-key codes of the keys a gear is usually put on.
const NamedCode kScanCodes[] = {
    {"1", 0x02},    {"2", 0x03},    {"3", 0x04},    {"4", 0x05},    {"5", 0x06},    {"6", 0x07},
    {"7", 0x08},    {"8", 0x09},    {"9", 0x0A},    {"0", 0x0B},    {"Q", 0x10},    {"W", 0x11},
    {"E", 0x12},    {"R", 0x13},    {"T", 0x14},    {"Y", 0x15},    {"U", 0x16},    {"I", 0x17},
    {"O", 0x18},    {"P", 0x19},    {"A", 0x1E},    {"S", 0x1F},    {"D", 0x20},    {"F", 0x21},
    {"G", 0x22},    {"H", 0x23},    {"J", 0x24},    {"K", 0x25},    {"L", 0x26},    {"Z", 0x2C},
    {"X", 0x2D},    {"C", 0x2E},    {"V", 0x2F},    {"B", 0x30},    {"N", 0x31},    {"M", 0x32},
    {"F1", 0x3B},   {"F2", 0x3C},   {"F3", 0x3D},   {"F4", 0x3E},   {"F5", 0x3F},   {"F6", 0x40},
    {"F7", 0x41},   {"F8", 0x42},   {"F9", 0x43},   {"F10", 0x44},  {"F11", 0x57},  {"F12", 0x58},
    {"Num0", 0x52}, {"Num1", 0x4F}, {"Num2", 0x50}, {"Num3", 0x51}, {"Num4", 0x4B}, {"Num5", 0x4C},
    {"Num6", 0x4D}, {"Num7", 0x47}, {"Num8", 0x48}, {"Num9", 0x49},
};

// Builds the text of a code list box: the title, then rows of six entries such as "A=&H1E", parted
// by tabs. With `virtualKeys` the codes are worked out in loops, otherwise they come from
// kScanCodes.
std::string codeList(const char* title, bool virtualKeys) {
    std::string text = title;
    int column = 0;
    auto add = [&](const char* key, unsigned code) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%s=&H%02X", key, code);
        // The break comes before the first entry of a row, not after the last. So the title needs
        // no break at its end, and the text does not end in an empty row when the last row is
        // full.
        text += column == 0 ? "\r" : "\t";
        text += entry;
        // Runs from 0 to 5 and back to 0, so the seventh entry starts the second row. The count
        // goes on across the loops below: after the ten digits it stands at 4, and A and B
        // complete that row.
        column = (column + 1) % 6;
    };
    if (!virtualKeys) {
        for (const auto& k : kScanCodes) {
            add(k.key, k.code);
        }
        return text;
    }
    char key[8];
    // The virtual-key codes of digits and capital letters equal their ASCII codes, so the
    // character serves as both label and code: '0' gives 30 and 'A' gives 41 in hexadecimal.
    for (char c = '0'; c <= '9'; ++c) {
        std::snprintf(key, sizeof key, "%c", c);
        add(key, static_cast<unsigned>(c));
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        std::snprintf(key, sizeof key, "%c", c);
        add(key, static_cast<unsigned>(c));
    }
    // F1 is 0x70, hence the base 0x6F for a count that starts at 1; F12 comes out as 0x7B.
    for (unsigned f = 1; f <= 12; ++f) {
        std::snprintf(key, sizeof key, "F%u", f);
        add(key, 0x6F + f);
    }
    // The number pad starts at 0x60 with Num0, so this count starts at 0 and ends with Num9 at
    // 0x69.
    for (unsigned n = 0; n <= 9; ++n) {
        std::snprintf(key, sizeof key, "Num%u", n);
        add(key, 0x60 + n);
    }
    return text;
}

} // namespace

// Runs one menu command to its end, including any box it opens, then settles the key output once
// for whatever the command changed. After close() it does nothing.
void Form2::menu(CommandId id) {
    if (m_closed) {
        return;
    }
    using C = CommandId;
    switch (id) {
    case C::MenuOpen:
        openFileWithDialog(m_settings, SettingsFileKind::Profile);
        // Runs whatever the dialog led to, as the result of the call is not looked at. The key
        // file commands below leave the map alone.
        refreshZoneMap();
        break;
    case C::MenuSave:
        saveProfile(m_settings);
        break;
    case C::MenuOpenKey:
        openFileWithDialog(m_settings, SettingsFileKind::KeyFile);
        break;
    case C::MenuReload:
        loadFromAppFolder(m_settings, SettingsFileKind::KeyFile, false);
        break;
    case C::MenuReset:
        // No is the default button, and only an explicit Yes resets.
        if (message(kResetAllQuestion, MessageButtons::YesNo, MessageAnswer::No) ==
            MessageAnswer::Yes) {
            m_shifter.resetAll();
        }
        break;
    case C::MenuCrtDefault:
        generateDefaultProfile(m_settings);
        break;
    case C::MenuCrtKey:
        generateKeyFile(m_settings);
        break;
    case C::MenuCrtHelp:
        writeHelpPage();
        break;
    case C::MenuNotepad:
        openInNotepad();
        break;
    case C::MenuAppFolder:
        openAppFolder();
        break;
    case C::MenuVClist:
        message(
            codeList("Virtual Code List (for LFS, LFSG keys)\r虚拟键码表（LFS用，LFSG键）", true));
        break;
    case C::MenuSClist:
        message(codeList("Scan Code List (for DirectX games, DXGG keys)\r"
                         "扫描码表（DirectX游戏用，DXGG键）",
                         false));
        break;
    case C::Menu111:
        message(kPressModeTopic);
        break;
    case C::Menu222:
        message(kOptionsTopic);
        break;
    case C::MenuMore:
        message(kZonesTopic);
        break;
    case C::MenuAbout:
        message(kAboutText);
        break;
    case C::MenuAboutCN:
        message(kAboutTextChinese);
        break;
    case C::MenuOutputKeys:
        // This only stores the choice. settleKeyOutput() below compares it with the last one,
        // releases the held keys if it differs, and switches the shifter device on or off when the
        // choice gains or loses buttons.
        m_shifter.setOutput(OutputKind::Keys);
        break;
    case C::MenuOutputButtons:
        m_shifter.setOutput(OutputKind::Buttons);
        break;
    case C::MenuOutputBoth:
        m_shifter.setOutput(OutputKind::Both);
        break;
    }
    // Placed after the switch so that each command gets here: a loaded file, a reset or a new
    // output may change which key a gear sends, and a key pressed under the old choice must be
    // released under it. When nothing of that kind changed, as after a help text, it keeps the
    // output as it is.
    settleKeyOutput();
}

// Shows one box with both languages, the path following each text, so both must end ready for it,
// with a colon.
void Form2::desktopFailed(const char* english, const char* chinese, const std::string& path) {
    message(std::string(english) + path + "\r" + chinese + path);
}

void Form2::openAppFolder() {
    if (!m_services.desktop.openFolder(m_services.appFolder)) {
        desktopFailed("The program folder could not be opened: ", "无法打开程序目录：",
                      m_services.appFolder);
    }
}

// Opens each of the two settings files that exists, so the user may get two editors. A failure
// with one file shows its own box and the loop still goes on to the next.
void Form2::openInNotepad() {
    bool any = false;
    for (const char* name : {"default.cfg", "key.cfg"}) {
        const std::string path = m_services.files.join(m_services.appFolder, name);
        if (m_services.files.exists(path)) {
            if (!m_services.desktop.openInEditor(path)) {
                desktopFailed("The file could not be opened in a text editor: ",
                              "无法用文本编辑器打开文件：", path);
            }
            // Set for a file that exists even if the editor failed to open it. Otherwise the box
            // about missing files would follow the one about the failure and contradict it.
            any = true;
        }
    }
    if (!any) {
        message(kNoSettingsFilesMessage);
    }
}

} // namespace trelvane
