/*
 * Checks that key tables written out as key file text come back unchanged when the program's own
 * reader loads that text. A round trip takes a pair of tables, saves them with `saveKeyFile` and
 * passes the saved bytes through `loadFromAppFolder` into a shifter, whose tables are then
 * compared with the originals. Refused saves are checked by a false result, old content still in
 * place and one exact message. The fixture holds its files as strings in memory; the last test
 * repeats the round trip on the real disk, in a temporary folder of its own.
 */
#include "files/KeyFileWriter.h"

#include "files/gen_file.h"
#include "tests/SettingsFixture.h"
#include "ui/KeyNames.h"

#ifdef _WIN32
#include "platform/windows/WinFileAccess.h"
#else
#include "platform/std/StdFileAccess.h"
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace trelvane {
namespace {

#ifdef _WIN32
using DiskFileAccess = WinFileAccess;
#else
using DiskFileAccess = StdFileAccess;
#endif

// The same pair of functions goes to `saveKeyFile` and `keyFileTextOf`, so saved and expected text
// take their key names from one source.
const KeyCodeNames kNames{scanCodeName, virtualKeyName};

// A code as the key tables hold it: key.cfg's "&HE01D" is read as a signed 16-bit number.
constexpr std::int16_t held(std::uint16_t pattern) {
    // 0xE01D is 57373 and becomes 57373 - 65536 = -8163; patterns up to 0x7FFF keep their value.
    return static_cast<std::int16_t>(pattern);
}

// The tables a key file gives when read into a shifter whose tables held `before`.
KeyTables readBack(const std::string& bytes, const KeyTables& before) {
    SettingsFixture f;
    // Set before the load, because an entry whose line is not read keeps its old value and the
    // caller can then see it.
    f.shifter.keys = before;
    f.files.files[kKeyCfg] = bytes;
    EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::KeyFile, true));
    EXPECT_TRUE(f.dialogs.messageTexts().empty());
    return f.shifter.keys;
}

// Tables that differ from `keys` in every entry, so that a line not read shows.
KeyTables otherThan(const KeyTables& keys) {
    KeyTables other;
    for (std::size_t i = 0; i < other.ScanKeyTable.size(); ++i) {
        // An entry of 0x2F becomes 0x30 and anything else becomes 0x2F, so the result can never
        // equal the input. One index runs over both tables, which relies on their having the same
        // length.
        other.ScanKeyTable[i] = keys.ScanKeyTable[i] == 0x2F ? 0x30 : 0x2F;
        other.VirtualKeyTable[i] = keys.VirtualKeyTable[i] == 'V' ? 'B' : 'V';
    }
    return other;
}

// What the reader makes of the generated key file, which gives the writer an input whose expected
// text is already known.
KeyTables generatedTables() {
    SettingsFixture f;
    f.files.files[kKeyCfg] = keyFileText();
    EXPECT_TRUE(loadFromAppFolder(f.ctx, SettingsFileKind::KeyFile, true));
    return f.shifter.keys;
}

// The split yields views into `text`, so each line is copied; callers pass temporaries such as
// `keyFileText()` that are gone once the call is over.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view line : splitSettingsLines(text)) {
        lines.emplace_back(line);
    }
    return lines;
}

// `rfind` with position 0 can match only at the start, so a line that merely mentions DXGG or LFSG
// further on does not count.
bool isKeyLine(const std::string& line) {
    return line.rfind("DXGG", 0) == 0 || line.rfind("LFSG", 0) == 0;
}

// Goes the other way round from the save tests: text to tables to text. Any difference in spacing,
// line order or key names fails it, not just a changed code.
TEST(KeyFileText, TheGeneratedTablesGiveTheGeneratedFileByteForByte) {
    EXPECT_EQ(keyFileTextOf(generatedTables(), kNames), keyFileText());
}

struct TablesCase {
    const char* name;
    KeyTables keys;
    std::vector<std::string> lines; // key lines the file must hold
};

// The on-disk test picks a row by its index, so a new row belongs at the end. Within a row the
// scan codes come first, then the virtual-key codes, and entry i is written on line DXGGi or
// LFSGi.
std::vector<TablesCase> tablesCases() {
    SettingsFixture reset;
    // In the R row, entry 7 holds 0x13 and 'R' (0x52), hence "DXGG7=&H13 //key R" and "LFSG7=&H52
    // //key R". A one-digit code is followed by two spaces so that the names line up. Negative
    // codes appear as their 16-bit pattern, -32768 as &H8000 and -1 as &HFFFF, and a code without
    // a key name ends the line with no comment at all.
    return {
        {"after a reset", reset.shifter.keys, {"LFSG7=&H33 //key 3"}},
        {"the generated key file's", generatedTables(), {"DXGG3=&H8  //key 7"}},
        {"keys 1 to 6 and R of a typical game",
         {{0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x13},
          {'0', '1', '2', '3', '4', '5', '6', 'R'}},
         {"DXGG1=&H2  //key 1", "DXGG7=&H13 //key R", "LFSG7=&H52 //key R"}},
        {"the numeric keypad",
         {{0x0B, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x52},
          {'0', 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x60}},
         {"DXGG1=&H4F //key Num 1", "LFSG7=&H60 //key Num 0"}},
        {"codes after E0 and Pause",
         {{held(0xE01D), held(0xE01D), held(0xE01C), held(0xE048), held(0xE050), held(0xE04B),
           held(0xE04D), held(0xE11D)},
          {0xA3, 0xA3, 0xA5, 0x26, 0x28, 0x25, 0x27, 0x2D}},
         {"DXGG1=&HE01D //key Right Ctrl", "DXGG2=&HE01C //key Num Enter",
          "DXGG7=&HE11D //key Pause", "LFSG1=&HA3 //key Right Ctrl"}},
        {"the largest and smallest codes",
         {{1, 0x7FFF, -32768, -1, 0xFF, 0x100, 0x7FFE, 1},
          {1, 0x7FFF, -32768, -1, 0xFF, 0xFE, 0x100, 0x7FFF}},
         {"DXGG1=&H7FFF", "DXGG2=&H8000", "DXGG3=&HFFFF", "LFSG4=&HFF", "LFSG7=&H7FFF"}},
    };
}

// Saved, then read by the key file's reader: exactly the same codes, each line named by its
// key, and every other line as the generated key file has it.
TEST(SaveKeyFile, ReadingTheSavedFileBackGivesTheSameCodes) {
    const std::vector<std::string> generated = linesOf(keyFileText());
    for (const TablesCase& c : tablesCases()) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        // Old content of a quite different kind: any x left over after the save breaks the
        // comparison with the expected text.
        f.files.files[kKeyCfg] = std::string(5000, 'x');
        ASSERT_TRUE(saveKeyFile(f.ctx, kKeyCfg, c.keys, kNames));
        EXPECT_TRUE(f.dialogs.messageTexts().empty());
        const std::string& saved = f.files.files[kKeyCfg];
        EXPECT_EQ(saved, keyFileTextOf(c.keys, kNames));

        // The fixture's own tables may already hold some of the codes and so hide a line that was
        // not read; the second start differs in every entry.
        for (const KeyTables& before : {f.shifter.keys, otherThan(c.keys)}) {
            const KeyTables back = readBack(saved, before);
            EXPECT_EQ(back.ScanKeyTable, c.keys.ScanKeyTable);
            EXPECT_EQ(back.VirtualKeyTable, c.keys.VirtualKeyTable);
        }

        const std::vector<std::string> lines = linesOf(saved);
        // Fatal on purpose, since the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), generated.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!isKeyLine(generated[i])) {
                EXPECT_EQ(lines[i], generated[i]) << "line " << i + 1;
            } else if (generated[i][4] == '0') {
                // The neutral key is the key 0 whatever the neutral lines hold.
                EXPECT_EQ(lines[i].substr(lines[i].find("//")),
                          generated[i].substr(generated[i].find("//")));
            }
        }
        // Whole lines are compared, so padding and a missing or extra comment count too.
        for (const std::string& line : c.lines) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
    }
}

TEST(SaveKeyFile, ACodeTheKeyFileCannotHoldWritesNothingAndSaysWhich) {
    struct Case {
        const char* name;
        std::function<void(KeyTables&)> change;
        // The line name and the refused value in decimal, as the message quotes them.
        std::string code;
    };
    // 0xE01D stands here as plain 57373, above the limit of 32767, whereas `held(0xE01D)` is -8163
    // and can be saved. -32769 is one below the lower limit, and 0 is refused although it lies
    // within the range.
    const Case cases[] = {
        {"no scan code for gear 3", [](KeyTables& k) { k.ScanKeyTable[3] = 0; }, "DXGG3=0"},
        {"no virtual-key code for reverse", [](KeyTables& k) { k.VirtualKeyTable[7] = 0; },
         "LFSG7=0"},
        {"a scan code beyond 16 bits signed", [](KeyTables& k) { k.ScanKeyTable[1] = 0xE01D; },
         "DXGG1=57373"},
        {"a scan code below 16 bits signed", [](KeyTables& k) { k.ScanKeyTable[6] = -32769; },
         "DXGG6=-32769"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsFixture f;
        f.files.files[kKeyCfg] = "old";
        // A copy with one bad entry; the other seven stay valid, so the message can only be about
        // the changed one.
        KeyTables keys = f.shifter.keys;
        c.change(keys);
        EXPECT_FALSE(saveKeyFile(f.ctx, kKeyCfg, keys, kNames));
        EXPECT_EQ(f.files.files[kKeyCfg], "old");
        // Unchanged content alone would not rule out a write that was undone later; the count
        // does.
        EXPECT_EQ(f.files.writes, 0);
        EXPECT_EQ(f.dialogs.messageTexts(),
                  std::vector<std::string>{
                      "Cannot write the file /app/key.cfg: the code " + c.code +
                      " cannot be kept in a key file, which holds codes from -32768 to 32767 "
                      "other than 0. Nothing was written.\r无法写入文件 /app/key.cfg：按键码 " +
                      c.code +
                      " 无法保存在按键文件中（按键文件只能保存 -32768 至 32767 之间且不为 0 "
                      "的代码）。未写入任何内容。"});
    }
}

TEST(SaveKeyFile, AFileThatCannotBeWrittenStaysAndIsReported) {
    SettingsFixture f;
    f.files.files[kKeyCfg] = "old";
    // The codes are valid here, so the save gets past the range check and fails at the file
    // itself.
    f.files.unwritable.insert(kKeyCfg);
    EXPECT_FALSE(saveKeyFile(f.ctx, kKeyCfg, f.shifter.keys, kNames));
    EXPECT_EQ(f.files.files[kKeyCfg], "old");
    // English and Chinese text form one message, joined by \r; the system's reason appears in the
    // English half alone.
    EXPECT_EQ(f.dialogs.messageTexts(),
              std::vector<std::string>{"Cannot write the file /app/key.cfg: Permission denied. "
                                       "Nothing was written.\r无法写入文件 /app/key.cfg，"
                                       "未写入任何内容。"});
}

// On the real file system, over a key.cfg already there, read back as the program reads it
// at start-up.
TEST(SaveKeyFile, OnDiskOverTheOldFileAndReadBackFromTheProgramFolder) {
    namespace fs = std::filesystem;
    // Two random numbers in the name keep parallel or earlier runs from sharing the folder, which
    // the file count at the end depends on.
    std::random_device random;
    const fs::path dir =
        fs::temp_directory_path() /
        ("trelvane-keyfile-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(dir);
    // `u8string` gives the path as UTF-8 on each platform; its char8_t units are copied one by one
    // into the plain string that the context takes.
    const std::u8string dirText = dir.u8string();
    const std::string folder(dirText.begin(), dirText.end());
    {
        // The inner block ends the life of these objects before the folder is removed.
        DiskFileAccess disk;
        RecordingHost host;
        Shifter shifter{host};
        // The shifter needs its host at construction, so the host can learn of the shifter only
        // afterwards.
        host.attach(shifter);
        shifter.resetAll();
        ScriptedDialogs dialogs;
        SettingsContext ctx{shifter, dialogs, disk, folder};
        // Saving takes this full path while loading finds the file through the context's folder;
        // both must lead to the same file.
        const std::string path = disk.join(folder, "key.cfg");
        std::string error;
        // The old file is the generated text plus 3000 slashes, so a save that overwrote without
        // shortening would leave a tail that the comparison shows.
        ASSERT_TRUE(disk.replaceFile(path, keyFileText() + std::string(3000, '/'), error)) << error;

        const TablesCase c = tablesCases()[4]; // codes after E0
        ASSERT_TRUE(saveKeyFile(ctx, path, c.keys, kNames));
        EXPECT_EQ(disk.readAll(path, error), keyFileTextOf(c.keys, kNames));
        ASSERT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::KeyFile, true));
        EXPECT_EQ(shifter.keys.ScanKeyTable, c.keys.ScanKeyTable);
        EXPECT_EQ(shifter.keys.VirtualKeyTable, c.keys.VirtualKeyTable);
        EXPECT_TRUE(dialogs.messageTexts().empty());
        // Nothing else is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
    // With an error code the removal reports failure instead of throwing, so a failed clean-up
    // does not fail the test.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
} // namespace trelvane
