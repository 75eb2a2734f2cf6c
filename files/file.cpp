// file: the line procedure, the profile and key-file line handlers, and loading.
#include "files/file.h"

#include "engine/NumberReading.h"
#include "files/FileMessages.h"

#include <array>
#include <utility>

namespace trelvane {

namespace {

constexpr std::size_t kKeyLength = 5;
// Key, separator and at least one more character.
constexpr std::size_t kShortestLine = kKeyLength + 2;

const char* const kOptionsUpdatedText = "Interface options updated.\r界面选项已更新。";

// The reasons the file layers give in their own words, in Chinese, after the path: "：" and
// the reason; a reason from the system, in English only, gives "，".
std::string chineseReason(const std::string& reason) {
    static constexpr std::pair<const char*, const char*> kReasons[] = {
        {kFolderReason, "它是文件夹，不是文件。"},
        {kLinkLoopReason, "符号链接层数过多。"},
        {kNotRegularReason, "它不是普通文件。"},
    };
    for (const auto& [english, chinese] : kReasons) {
        if (reason == english) {
            return std::string("：") + chinese;
        }
    }
    return "，";
}

std::string fileNameOf(SettingsFileKind kind) {
    return kind == SettingsFileKind::Profile ? "default.cfg" : "key.cfg";
}

// The position of the character after the one at `pos`, counted as the GBK code page
// (936) that the files are written in counts: a lead byte 0x81 to 0xFE and the byte after
// it are one character.
std::size_t nextCharacter(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const bool lead = byte >= 0x81 && byte <= 0xFE;
    return lead && pos + 2 <= text.size() ? pos + 2 : pos + 1;
}

std::optional<bool> onOff(std::int32_t value) {
    if (value == 1) {
        return true;
    }
    if (value == 0) {
        return false;
    }
    return std::nullopt;
}

// Points a zone key ("X3MIN", "Y7MAX") at its field; nothing for any other key.
std::int32_t* zoneField(ZoneTable& zones, std::string_view key) {
    if (key.size() != kKeyLength || (key[0] != 'X' && key[0] != 'Y') || key[1] < '0' ||
        key[1] > '7') {
        return nullptr;
    }
    const std::string_view bound = key.substr(2);
    if (bound != "MIN" && bound != "MAX") {
        return nullptr;
    }
    Zone& z = zones[static_cast<std::size_t>(key[1] - '0')];
    if (key[0] == 'X') {
        return bound == "MIN" ? &z.XMIN : &z.XMAX;
    }
    return bound == "MIN" ? &z.YMIN : &z.YMAX;
}

// The gear index of a key-file key with the given four-letter prefix, or -1.
int gearIndex(std::string_view key, std::string_view prefix) {
    if (key.size() != kKeyLength || key.substr(0, 4) != prefix || key[4] < '0' || key[4] > '7') {
        return -1;
    }
    return key[4] - '0';
}

// Capital hexadecimal digits without leading zeros; padded to two only when all of them
// are decimal digits (9 shows as 09, 11 as B).
std::string codeText(std::uint32_t value) {
    static constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    bool allDecimal = true;
    for (char c : digits) {
        allDecimal = allDecimal && c <= '9';
    }
    if (allDecimal && digits.size() < 2) {
        digits.insert(digits.begin(), '0');
    }
    return digits;
}

// The options a profile states: the five on/off and press-mode keys, those that fire the
// interlocks first.
enum class ProfileOption { LfsMode, AutoCentre, ReverseGear, PressMode, NeutralKey, Count };

std::optional<ProfileOption> profileOption(std::string_view key) {
    if (key == "LFSVK") {
        return ProfileOption::LfsMode;
    }
    if (key == "AUTOC") {
        return ProfileOption::AutoCentre;
    }
    if (key == "RGEAR") {
        return ProfileOption::ReverseGear;
    }
    if (key == "PRSHD") {
        return ProfileOption::PressMode;
    }
    if (key == "NGEAR") {
        return ProfileOption::NeutralKey;
    }
    return std::nullopt;
}

void setOption(Shifter& shifter, ProfileOption option, bool on) {
    switch (option) {
    case ProfileOption::LfsMode:
        shifter.setLfsMode(on);
        break;
    case ProfileOption::AutoCentre:
        shifter.setAutoCentre(on);
        break;
    case ProfileOption::ReverseGear:
        shifter.setReverseGear(on);
        break;
    case ProfileOption::PressMode:
        shifter.setPressMode(on ? PressMode::PressAndHold : PressMode::PressThenRelease);
        break;
    case ProfileOption::NeutralKey:
        shifter.setNeutralKey(on);
        break;
    case ProfileOption::Count:
        break;
    }
}

// Applies one profile line; the option it stated and the value, if it stated one.
std::optional<std::pair<ProfileOption, bool>> applyProfileLineStating(SettingsContext& ctx,
                                                                      std::string_view line) {
    const std::optional<SettingsLine> parsed = parseSettingsLine(line);
    if (!parsed || !parsed->value) {
        return std::nullopt;
    }
    const std::string_view key = parsed->key;
    const std::int32_t value = *parsed->value;
    Shifter& shifter = ctx.shifter;

    if (key == "DEVID") {
        const std::optional<std::int16_t> id = toInt16(value);
        if (id) {
            shifter.setDeviceId(*id);
            shifter.host().setDeviceIdText(std::to_string(*id));
        }
        return std::nullopt;
    }
    if (std::int32_t* field = zoneField(shifter.zones, key)) {
        *field = value;
        return std::nullopt;
    }
    if (key == "OUTPT") {
        // Keys, the shifter device's buttons, or both; another value changes nothing.
        if (value >= 0 && value <= 2) {
            shifter.setOutput(static_cast<OutputKind>(value));
        }
        return std::nullopt;
    }
    const std::optional<bool> on = onOff(value);
    const std::optional<ProfileOption> option = profileOption(key);
    if (!on || !option) {
        return std::nullopt;
    }
    setOption(shifter, *option, *on);
    return std::pair{*option, *on};
}

// A profile gives back what it states. Each line acts as it is read, interlocks included;
// then every option the file named is set once more to the last value it gave, so that an
// interlock fired by a later line (LFSVK=1 after PRSHD=0, as the writer orders them) does
// not undo an earlier line. Interlocks only change PressMode and NeutralKey, never an option
// that fires one, so this second pass fires nothing; where the file is silent, the
// interlocks' effects stay.
void readProfile(SettingsContext& ctx, std::string_view bytes) {
    std::array<std::optional<bool>, static_cast<std::size_t>(ProfileOption::Count)> stated{};
    for (std::string_view line : splitSettingsLines(bytes)) {
        if (const auto option = applyProfileLineStating(ctx, line)) {
            stated[static_cast<std::size_t>(option->first)] = option->second;
        }
    }
    for (std::size_t i = 0; i < stated.size(); ++i) {
        if (stated[i]) {
            setOption(ctx.shifter, static_cast<ProfileOption>(i), *stated[i]);
        }
    }
}

// Reads the whole file before anything is applied, so a read error leaves the settings as
// they were.
void readAndApply(SettingsContext& ctx, SettingsFileKind kind, const std::string& path,
                  bool silent) {
    std::string error;
    const std::optional<std::string> bytes = ctx.files.readAll(path, error);
    if (!bytes) {
        showOk(ctx, readErrorText(path, error));
        return;
    }
    if (kind == SettingsFileKind::Profile) {
        readProfile(ctx, *bytes);
    } else {
        for (std::string_view line : splitSettingsLines(*bytes)) {
            applyKeyLine(ctx, line);
        }
    }
    if (silent) {
        return;
    }
    if (kind == SettingsFileKind::Profile) {
        showOptionsUpdated(ctx);
    } else {
        showKeysUpdated(ctx);
    }
}

} // namespace

std::string readErrorText(const std::string& path, const std::string& reason) {
    return "Cannot read the file " + path + ": " + reason + " Nothing was changed.\r无法读取文件 " +
           path + chineseReason(reason) + "未做任何更改。";
}

std::string writeErrorText(const std::string& path, const std::string& reason) {
    return "Cannot write the file " + path + ": " + reason +
           " Nothing was written.\r无法写入文件 " + path + chineseReason(reason) +
           "未写入任何内容。";
}

std::string notFoundText(const std::string& name, const std::string& path) {
    return name + " was not found: " + path +
           ". Nothing was changed; Generate File/生成文件 makes one.\r未找到 " + name + "：" +
           path + "，未做任何更改；可用“生成文件”生成。";
}

bool writeSettingsFile(SettingsContext& ctx, const std::string& path, std::string_view bytes) {
    std::string error;
    if (ctx.files.replaceFile(path, bytes, error)) {
        return true;
    }
    showOk(ctx, writeErrorText(path, error));
    return false;
}

void showOk(SettingsContext& ctx, const std::string& text) {
    ctx.dialogs.messageBox(text, MessageButtons::Ok, MessageAnswer::Ok);
}

std::vector<std::string_view> splitSettingsLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
        if (bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::optional<SettingsLine> parseSettingsLine(std::string_view line) {
    // Walks the line one character at a time, as the line procedure counts positions: the
    // start of the sixth character (the separator), of the seventh (the value), and the
    // first "//". The bytes of one character are never split.
    std::size_t separator = std::string_view::npos;
    std::size_t valueStart = std::string_view::npos;
    std::size_t comment = std::string_view::npos;
    std::size_t count = 0;
    // Past the first "//" only the count of the line's first characters is still wanted.
    for (std::size_t pos = 0;
         pos < line.size() && (comment == std::string_view::npos || count < kShortestLine);
         pos = nextCharacter(line, pos)) {
        ++count;
        if (count == kKeyLength + 1) {
            separator = pos;
        } else if (count == kKeyLength + 2) {
            valueStart = pos;
        }
        if (comment == std::string_view::npos && line[pos] == '/' && pos + 1 < line.size() &&
            line[pos + 1] == '/') {
            comment = pos;
        }
    }
    if (count < kShortestLine) {
        return std::nullopt;
    }
    // A working text too short to hold a key and its separator (an indented comment, or
    // "N=1 //x") is passed over like any other unusable line.
    if (comment <= separator) {
        return std::nullopt;
    }
    const std::string_view working = line.substr(0, comment);
    const std::string_view value =
        comment <= valueStart ? std::string_view() : working.substr(valueStart);
    return SettingsLine{working.substr(0, separator), toInt32(readNumber(value))};
}

bool loadFromAppFolder(SettingsContext& ctx, SettingsFileKind kind, bool silent) {
    const std::string path = ctx.files.join(ctx.appFolder, fileNameOf(kind));
    if (!ctx.files.exists(path)) {
        if (!silent) {
            showOk(ctx, notFoundText(fileNameOf(kind), path));
        }
        return false;
    }
    // A file that is there but cannot be read is reported, and still counts as found, so
    // that start-up does not offer to generate a file over it.
    readAndApply(ctx, kind, path, silent);
    return true;
}

void openFileWithDialog(SettingsContext& ctx, SettingsFileKind kind) {
    const std::string path = ctx.dialogs.openFile(kSettingsFileFilter);
    if (path.empty()) {
        return;
    }
    readAndApply(ctx, kind, path, false);
}

void applyProfileLine(SettingsContext& ctx, std::string_view line) {
    applyProfileLineStating(ctx, line);
}

void applyKeyLine(SettingsContext& ctx, std::string_view line) {
    const std::optional<SettingsLine> parsed = parseSettingsLine(line);
    if (!parsed || !parsed->value || *parsed->value == 0) {
        return;
    }
    // Both tables take only what the key output can send: a signed 16-bit code.
    const std::optional<std::int16_t> code = toInt16(*parsed->value);
    if (!code) {
        return;
    }
    KeyTables& keys = ctx.shifter.keys;
    if (const int n = gearIndex(parsed->key, "DXGG"); n >= 0) {
        keys.ScanKeyTable[static_cast<std::size_t>(n)] = *code;
    } else if (const int m = gearIndex(parsed->key, "LFSG"); m >= 0) {
        keys.VirtualKeyTable[static_cast<std::size_t>(m)] = *code;
    }
}

void showOptionsUpdated(SettingsContext& ctx) {
    showOk(ctx, kOptionsUpdatedText);
}

void showKeysUpdated(SettingsContext& ctx) {
    showOk(ctx, keysUpdatedText(ctx.shifter.keys));
}

std::string keysUpdatedText(const KeyTables& keys) {
    std::string text = "Keys updated/按键已更新:\r        ( N,\t1,\t2,\t3,\t4,\t5,\t6,\tR )\r";
    text += "LFS    :";
    for (std::int16_t code : keys.VirtualKeyTable) {
        text += "0x" + codeText(static_cast<std::uint16_t>(code)) + ",\t";
    }
    text += "\rDX Game:";
    for (std::int32_t code : keys.ScanKeyTable) {
        text += "0x" + codeText(static_cast<std::uint32_t>(code)) + ",\t";
    }
    return text;
}

} // namespace trelvane
