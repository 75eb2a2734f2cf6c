// public: the profile writer behind "Save/保存...".
#include "files/public.h"

#include "files/FileMessages.h"

#include <algorithm>

namespace trelvane {

namespace {

std::string withoutBlanks(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// Option lines lose every blank, in their comments too; tabs stay.
std::string optionLine(const char* keyPiece, int value, const char* firstComment,
                       const char* tabs = "", const char* secondComment = "") {
    return withoutBlanks(keyPiece + std::to_string(value) + "\t\t" + firstComment + tabs +
                         secondComment);
}

// A zone block is written as one line whose last bound ends with CR: in the file it ends
// CR CR LF, which a reader sees as an empty line after the block.
std::string zoneBlock(int index, const Zone& zone) {
    const std::string i = std::to_string(index);
    return withoutBlanks("X" + i + "MIN=" + std::to_string(zone.XMIN) + "\r\n" + "X" + i +
                         "MAX=" + std::to_string(zone.XMAX) + "\r\n" + "Y" + i +
                         "MIN=" + std::to_string(zone.YMIN) + "\r\n" + "Y" + i +
                         "MAX=" + std::to_string(zone.YMAX) + "\r");
}

// The Chinese lines are GBK (code page 936) bytes wherever the file is written, so that
// profiles read the same on the Simplified Chinese systems the format comes from.
// "//（中文说明请往下滚动）"
const char* const kChineseNote = "//\xA3\xA8\xD6\xD0\xCE\xC4\xCB\xB5\xC3\xF7\xC7\xEB\xCD\xF9"
                                 "\xCF\xC2\xB9\xF6\xB6\xAF\xA3\xA9";
// "//本文件由 Trelvane 生成"
const char* const kChineseSavedBy = "//\xB1\xBE\xCE\xC4\xBC\xFE\xD3\xC9 Trelvane \xC9\xFA\xB3\xC9";
// "//您可以在这里修改选项和参数"
const char* const kChineseYouCanChange = "//\xC4\xFA\xBF\xC9\xD2\xD4\xD4\xDA\xD5\xE2\xC0\xEF\xD0"
                                         "\xDE\xB8\xC4\xD1\xA1\xCF\xEE\xBA\xCD\xB2\xCE\xCA\xFD";
// "//若有任何问题或建议，欢迎与我联系"
const char* const kChineseContactMe = "//\xC8\xF4\xD3\xD0\xC8\xCE\xBA\xCE\xCE\xCA\xCC\xE2\xBB"
                                      "\xF2\xBD\xA8\xD2\xE9\xA3\xAC\xBB\xB6\xD3\xAD\xD3\xEB"
                                      "\xCE\xD2\xC1\xAA\xCF\xB5";
// "//问题与建议：请见帮助菜单"
const char* const kChineseContact = "//\xCE\xCA\xCC\xE2\xD3\xEB\xBD\xA8\xD2\xE9\xA3\xBA\xC7\xEB"
                                    "\xBC\xFB\xB0\xEF\xD6\xFA\xB2\xCB\xB5\xA5";
// "//This is the end of file. 文件到此结束"
const char* const kEndOfFile = "//This is the end of file. \xCE\xC4\xBC\xFE\xB5\xBD\xB4\xCB"
                               "\xBD\xE1\xCA\xF8";

} // namespace

std::string profileText(const Shifter& shifter) {
    const ShifterSettings& s = shifter.settings();
    std::string out = joinLines({
        ruleLine(66),
        kChineseNote,
        "//This file is saved by Trelvane",
        "//",
        "//You can change the options and values here if you want.",
        "//",
        "//",
        "//Feel free to contact me for help:",
        kContactLine,
        ruleLine(67),
        "",
        optionLine("DEVID=", s.DeviceId, "//Device ID of Your Joystick In Windows"),
        optionLine("PRSHD=", s.PressMode == PressMode::PressAndHold ? 1 : 0, "//1=Press And Hold,",
                   "\t\t", "0=Press Than Release"),
        optionLine("AUTOC=", s.AutoCentre ? 1 : 0, "//1=Auto Center Joystick,", "\t\t",
                   "0=non-Auto-Center Joystick"),
        optionLine("LFSVK=", s.LfsMode ? 1 : 0, "//1=LFS, ", "\t\t\t", "0=Other DirectX Games"),
        optionLine("NGEAR=", s.NeutralKey ? 1 : 0,
                   "//1=Press Virtual Key While Joystick Is In Natural Gear,", "\t",
                   "0=Ignore That"),
        optionLine("RGEAR=", s.ReverseGear ? 1 : 0, "//1=Reverse Gear Active,", "\t\t",
                   "0=No Reverse Gear"),
    });
    // Written only when not keys: a profile of keys stays what it always was.
    if (s.Output != OutputKind::Keys) {
        out += joinLines({optionLine("OUTPT=", static_cast<int>(s.Output), "//0=Keys,", "\t\t",
                                     "1=Shifter Buttons,2=Keys And Shifter Buttons")});
    }
    out += joinLines({
        "",
        "//0\t= N gear",
        "//1-6\t= 1st-6th gear",
        "//7\t= R or 7th gear",
    });
    for (int i = 0; i < kZoneCount; ++i) {
        out += joinLines({zoneBlock(i, shifter.zones[static_cast<std::size_t>(i)])});
    }
    out += joinLines({
        "",
        ruleLine(66),
        kChineseSavedBy,
        "//",
        kChineseYouCanChange,
        "//",
        kChineseContactMe,
        kChineseContact,
        ruleLine(67),
        ruleLine(67),
        kEndOfFile,
        "",
        "",
    });
    return out;
}

void saveProfile(SettingsContext& ctx) {
    const std::string path = ctx.dialogs.saveFile(kSettingsFileFilter, kSettingsFileExtension);
    if (path.empty()) {
        return;
    }
    // The options and zones are read after the dialog has closed, all in one go.
    writeSettingsFile(ctx, path, profileText(ctx.shifter));
}

} // namespace trelvane
