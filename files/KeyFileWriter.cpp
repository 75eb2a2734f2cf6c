// KeyFileWriter: key.cfg from key tables, on the generated key file's lines.
#include "files/KeyFileWriter.h"

#include "files/FileMessages.h"
#include "files/gen_file.h"

#include <array>

namespace trelvane {

namespace {

// Writes the key tables as a key file by using the generated file as a template. saveKeyFile first
// checks that the reader would take back each code, then keyFileTextOf walks the template line by
// line: keyLineOf recognises the key lines and looks up their codes, keyLineText rebuilds them,
// and other lines pass through unchanged. The text is complete before writeSettingsFile is called.
constexpr std::string_view kLineEnd = "\r\n";

// "&H" and capital hexadecimal digits without leading zeros, as the reader takes them back:
// a negative 16-bit code as its 16-bit pattern (&HE01D for -8163).
std::string codeText(std::int32_t code) {
    static constexpr std::array<char, 16> kDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    auto value = static_cast<std::uint32_t>(code);
    // Without the mask a negative code would show its 32-bit pattern: -8163 would come out as
    // &HFFFFE01D instead of &HE01D.
    if (code < 0 && code >= -32768) {
        value &= 0xFFFFu;
    }
    std::string digits;
    // The body runs at least once, so 0 gives the digit "0" rather than nothing.
    do {
        digits.insert(digits.begin(), kDigits[value & 0xFu]);
        value >>= 4;
    } while (value != 0);
    return "&H" + digits;
}

// The table entry a key line of the generated file gives, if the line is one.
struct KeyLine {
    // A view into the generated text, valid only while that string lives.
    std::string_view key; // "DXGG3"
    std::int32_t code = 0;
    bool scan = true;
    std::size_t index = 0;
};

std::optional<KeyLine> keyLineOf(std::string_view line, const KeyTables& keys) {
    // The length test comes first because it guards the reads of line[4] and line[5]; the digit
    // test keeps the index within the eight table entries.
    if (line.size() < 6 || line[5] != '=' || line[4] < '0' || line[4] > '7') {
        return std::nullopt;
    }
    const std::string_view prefix = line.substr(0, 4);
    const auto index = static_cast<std::size_t>(line[4] - '0');
    if (prefix == "DXGG") {
        return KeyLine{line.substr(0, 5), keys.ScanKeyTable[index], true, index};
    }
    if (prefix == "LFSG") {
        return KeyLine{line.substr(0, 5), keys.VirtualKeyTable[index], false, index};
    }
    return std::nullopt;
}

std::string keyLineText(const KeyLine& k, std::string_view generated, const KeyCodeNames& names) {
    std::string comment;
    if (k.index == 0) {
        const std::size_t at = generated.find("//");
        comment = at == std::string_view::npos ? "" : std::string(generated.substr(at));
    } else {
        const std::string_view name = k.scan ? names.scanCode(k.code) : names.virtualKey(k.code);
        comment = name.empty() ? "" : "//key " + std::string(name);
    }
    std::string line = std::string(k.key) + "=" + codeText(k.code);
    if (!comment.empty()) {
        // The comments line up after the codes, one blank at least.
        const std::size_t column = k.key.size() + 1 + 5;
        line.append(line.size() < column ? column - line.size() : 1, ' ');
        line += comment;
    }
    return line;
}

std::string unholdableCodeText(const std::string& path, const std::string& line) {
    return "Cannot write the file " + path + ": the code " + line +
           " cannot be kept in a key file, which holds codes from -32768 to 32767 other than "
           "0. Nothing was written.\r无法写入文件 " +
           path + "：按键码 " + line +
           " 无法保存在按键文件中（按键文件只能保存 -32768 至 32767 之间且不为 0 "
           "的代码）。未写入任何内容。";
}

} // namespace

// Matches applyKeyLine, which skips 0 and anything outside 16 bits; a line with such a code would
// leave the table's earlier entry standing.
bool keyFileHoldsCode(std::int32_t code) {
    return code != 0 && code >= -32768 && code <= 32767;
}

std::string keyFileTextOf(const KeyTables& keys, const KeyCodeNames& names) {
    const std::string generated = keyFileText();
    std::string out;
    out.reserve(generated.size() + 256);
    std::size_t start = 0;
    while (start < generated.size()) {
        std::size_t end = generated.find(kLineEnd, start);
        if (end == std::string::npos) {
            end = generated.size();
        }
        const std::string_view line = std::string_view(generated).substr(start, end - start);
        if (const std::optional<KeyLine> k = keyLineOf(line, keys)) {
            out += keyLineText(*k, line, names);
        } else {
            out += line;
        }
        out += kLineEnd;
        // If the last line had no line end, this steps past the end of the text and the loop
        // stops; the output line has still been given its CR LF.
        start = end + kLineEnd.size();
    }
    return out;
}

bool saveKeyFile(SettingsContext& ctx, const std::string& path, const KeyTables& keys,
                 const KeyCodeNames& names) {
    // Both tables are checked in full before the write, so a refused code leaves the existing file
    // untouched. The virtual key is widened to 32 bits so that both pairs have one type, as the
    // braced list requires.
    for (std::size_t i = 0; i < keys.ScanKeyTable.size(); ++i) {
        for (const auto& [prefix, code] :
             {std::pair{"DXGG", keys.ScanKeyTable[i]},
              std::pair{"LFSG", std::int32_t{keys.VirtualKeyTable[i]}}}) {
            if (!keyFileHoldsCode(code)) {
                showOk(ctx, unholdableCodeText(path, prefix + std::to_string(i) + "=" +
                                                         std::to_string(code)));
                return false;
            }
        }
    }
    return writeSettingsFile(ctx, path, keyFileTextOf(keys, names));
}

} // namespace trelvane
