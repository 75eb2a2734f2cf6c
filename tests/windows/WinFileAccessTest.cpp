/*
 * Checks on real files that settings can be written, read back and replaced under paths with
 * Chinese names, an emoji, or more than MAX_PATH characters. The fixture gives each test its own
 * temporary folder and the file access under test. Tests write through replaceFile, read through
 * readAll and compare raw bytes; several also list the folder to catch stray files. One test runs
 * the settings code on top, with scripted dialogs answering for the user.
 */
#include "platform/windows/WinFileAccess.h"
#include "files/gen_file.h"
#include "files/public.h"
#include "tests/SettingsFixture.h"
#include "tests/windows/WinTestSupport.h"

namespace trelvane {
namespace {

using wintest::pathOf;
using wintest::TempFolder;

// Folder and file names that no ANSI code page spells whole: the narrow functions would turn
// them into question marks whatever the system's code page is.
const char* const kFolderNames[] = {
    "plain",
    "配置 测试",
    "Trelvane é \U0001F697 配置",
};

// A settings line as Chinese Windows writes it: GBK bytes, CR LF.
const std::string kGbkKeyLine = "DXGG3=&H2E  //\xB0\xB4\xBC\xFC C\r\n";

// The path must be valid UTF-8, or there is no wide string to dereference. For a missing file the
// system gives INVALID_FILE_ATTRIBUTES, which has each bit set and would pass a check for one
// mark, so the tests read the file first.
DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(toWide(path)->c_str());
}

void makeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryW(toWide(path)->c_str(), nullptr)) << path;
}

class WinFileAccessTest : public ::testing::Test {
protected:
    void put(const std::string& path, const std::string& bytes) {
        std::string error;
        ASSERT_TRUE(files.replaceFile(path, bytes, error)) << error;
    }

    TempFolder temp;
    WinFileAccess files;
};

TEST_F(WinFileAccessTest, ReplacesWholeFilesInFoldersOfAnyName) {
    // The length 21 is given because the literal holds a NUL; without it the string would stop
    // after 19 bytes. The doubled CR, the NUL, 0xFF and the GBK bytes would show a text-mode or
    // encoding conversion.
    const std::string bytes = std::string("X0MIN=1\r\nY0MAX=2\r\r\n\0\xFF", 21) + kGbkKeyLine;
    std::set<std::string> expected;
    for (const char* name : kFolderNames) {
        SCOPED_TRACE(name);
        const std::string folder = temp / name;
        makeFolder(folder);
        for (const char* file : {"a.cfg", "默认 配置.cfg"}) {
            const std::string path = files.join(folder, file);
            std::string error;
            EXPECT_FALSE(files.exists(path));
            // The long content goes first so that the second write has to shorten the file: 10000
            // bytes become 43, and a tail left over would show in content and size.
            ASSERT_TRUE(files.replaceFile(path, std::string(10000, 'x'), error)) << error;
            EXPECT_EQ(files.readAll(path, error), std::string(10000, 'x'));
            ASSERT_TRUE(files.replaceFile(path, bytes, error)) << error;

            EXPECT_TRUE(files.exists(path));
            EXPECT_EQ(files.readAll(path, error), bytes);
            EXPECT_EQ(files.fileSize(path), bytes.size());
            expected.insert(std::string(name) + "/" + file);
        }
        expected.insert(name);
    }
    // Three folders with two files each make nine entries; a temporary file left behind by a
    // replacement would be a tenth.
    EXPECT_EQ(temp.listing(), expected);
}

TEST_F(WinFileAccessTest, JoinsWithABackslash) {
    EXPECT_EQ(files.join("C:\\配置 测试", "key.cfg"), "C:\\配置 测试\\key.cfg");
    // A folder that already ends in a backslash or slash gets no second separator. An empty folder
    // adds none either, since \\key.cfg would mean the root of the current drive.
    EXPECT_EQ(files.join("C:\\", "key.cfg"), "C:\\key.cfg");
    EXPECT_EQ(files.join("Z:/work/", "key.cfg"), "Z:/work/key.cfg");
    EXPECT_EQ(files.join("", "key.cfg"), "key.cfg");
}

// The whole path on disk in a folder with a Chinese name: generate, read back, save, replace.
TEST_F(WinFileAccessTest, SettingsFilesInAChineseFolder) {
    const std::string folder = temp / "配置 测试";
    makeFolder(folder);
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    shifter.resetAll();
    ScriptedDialogs dialogs;
    SettingsContext ctx{shifter, dialogs, files, folder};
    const std::string defaultCfg = files.join(folder, "default.cfg");
    const std::string keyCfg = files.join(folder, "key.cfg");
    std::string error;

    // The answers are used up in order: Yes and Ok by the default profile, the last Yes by the key
    // file, which reports no success.
    dialogs.answers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes};
    generateDefaultProfile(ctx);
    generateKeyFile(ctx);
    EXPECT_EQ(dialogs.messageTexts().size(), 3u); // two questions and one success
    EXPECT_EQ(files.readAll(defaultCfg, error), expectedFile("default.cfg"));
    EXPECT_EQ(files.readAll(keyCfg, error), expectedFile("key.cfg"));
    EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::Profile, true));
    EXPECT_EQ(shifter.zones[7], (Zone{58035, 58034, 65535, 65534}));

    // A key file written on a Chinese system: its GBK comment is read past, not converted.
    put(keyCfg, kGbkKeyLine);
    EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::KeyFile, true));
    // DXGG3 sets entry 3, and &H2E is hexadecimal, so the entry becomes 0x2E, decimal 46.
    EXPECT_EQ(shifter.keys.ScanKeyTable[3], 0x2E);
    EXPECT_EQ(files.readAll(keyCfg, error), kGbkKeyLine);

    shifter.setDeviceId(-1);
    // Negative and extreme values show whether signs and the full 32-bit range reach the file. The
    // lowest one is written as a subtraction because 2147483648 by itself does not fit an int.
    shifter.zones[0] = Zone{-2147483647 - 1, -1, 0, 2147483647};
    shifter.zones[1] = Zone{5000, -65535, -10, -30000};
    shifter.zones[7] = Zone{-55536, -50536, -60536, -55536};
    shifter.setLfsMode(true);
    shifter.setPressMode(PressMode::PressThenRelease);
    shifter.setAutoCentre(true);
    shifter.setNeutralKey(true);
    const std::string saved = files.join(folder, "另存 为.cfg");
    dialogs.paths.push_back(saved);
    saveProfile(ctx);
    EXPECT_EQ(files.readAll(saved, error), expectedFile("profile_negative.cfg"));
    dialogs.paths.push_back(defaultCfg);
    saveProfile(ctx); // over the generated default.cfg
    EXPECT_EQ(files.readAll(defaultCfg, error), expectedFile("profile_negative.cfg"));

    dialogs.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
    generateDefaultProfile(ctx); // and back
    EXPECT_EQ(files.readAll(defaultCfg, error), expectedFile("default.cfg"));
    EXPECT_EQ(temp.listing(),
              (std::set<std::string>{"配置 测试", "配置 测试/default.cfg", "配置 测试/key.cfg",
                                     "配置 测试/另存 为.cfg"}));
}

TEST_F(WinFileAccessTest, FailedWritesGiveAReasonAndLeaveEverythingAsItWas) {
    put(temp / "plain", "I am a file");
    makeFolder(temp / "folder.cfg");
    put(temp / "readonly.cfg", "keep me");
    SetFileAttributesW(toWide(temp / "readonly.cfg")->c_str(), FILE_ATTRIBUTE_READONLY);
    const std::set<std::string> before = temp.listing();

    // Each target fails for a different cause. The NUL is added as a one-character string because
    // a literal would end there; a path cut at it would create a.cfg, which the listing would
    // show. The byte 0xC4 opens a two-byte UTF-8 sequence, but a dot follows, so the path cannot
    // be converted.
    const std::pair<const char*, std::string> cases[] = {
        {"its folder is a file", temp / "plain" + "\\x.cfg"},
        {"its folder does not exist", temp / "missing\\x.cfg"},
        {"a folder stands in its place", temp / "folder.cfg"},
        {"marked read-only", temp / "readonly.cfg"},
        {"a NUL inside the path", temp.utf8() + "\\a.cfg" + std::string(1, '\0') + "b"},
        {"not UTF-8", temp.utf8() + "\\\xC4.cfg"},
        {"a device", "NUL"},
        {"empty", ""},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(files.replaceFile(target, "new bytes", error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(temp.listing(), before);
    }
    std::string error;
    // The listing compares names, not content, so the protected file is read again. Its mark must
    // not have been lifted for the attempt and left off.
    EXPECT_EQ(files.readAll(temp / "readonly.cfg", error), "keep me");
    EXPECT_NE(attributesOf(temp / "readonly.cfg") & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(WinFileAccessTest, ReadsOfWhatIsNoSettingsFileFailWithAReason) {
    makeFolder(temp / "folder.cfg");
    // One byte over the limit. The limit holds for reading, not for writing, so replaceFile can
    // create the file that readAll then refuses.
    put(temp / "big.cfg", std::string(kMaxReadBytes + 1, 'x'));
    const std::pair<const char*, std::string> cases[] = {
        {"a folder", temp / "folder.cfg"},
        {"missing", temp / "none.cfg"},
        {"larger than 1 MiB", temp / "big.cfg"},
        {"a device", "NUL"},
        {"a NUL inside the path", temp.utf8() + "\\big.cfg" + std::string(1, '\0')},
        {"not UTF-8", temp.utf8() + "\\\xFF.cfg"},
    };
    for (const auto& [name, target] : cases) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(files.readAll(target, error));
        EXPECT_FALSE(error.empty());
    }
    // A folder stands where the file would be: it is there, and reading it says what it is.
    EXPECT_TRUE(files.exists(temp / "folder.cfg"));
    std::string folderError;
    EXPECT_FALSE(files.readAll(temp / "folder.cfg", folderError));
    EXPECT_EQ(folderError, "It is a folder, not a file.");
    EXPECT_FALSE(files.exists(temp / "none.cfg"));
    EXPECT_FALSE(files.exists(temp / "none\\x.cfg"));
    for (const std::string& target : {temp / "folder.cfg", temp / "none.cfg"}) {
        EXPECT_FALSE(files.fileSize(target));
    }

    // Exactly 1 MiB is still read whole.
    const std::string limit(kMaxReadBytes, '\xB0');
    // One byte less than before puts the file on the allowed side of the limit. A run of 0xB0 is
    // not valid UTF-8, so reading must not depend on the encoding.
    put(temp / "big.cfg", limit);
    std::string error;
    EXPECT_EQ(files.readAll(temp / "big.cfg", error), limit);
}

TEST_F(WinFileAccessTest, AReplacedFileKeepsItsHiddenMark) {
    const std::string path = temp / "配置 测试.cfg";
    put(path, "old");
    SetFileAttributesW(toWide(path)->c_str(), FILE_ATTRIBUTE_HIDDEN);
    // The mark makes this write harder: CreateFileW with CREATE_ALWAYS refuses a hidden file
    // unless the hidden attribute is passed, and a new file moved into place would bring its own
    // attributes.
    put(path, "new");
    std::string error;
    EXPECT_EQ(files.readAll(path, error), "new");
    EXPECT_NE(attributesOf(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(temp.listing(), (std::set<std::string>{"配置 测试.cfg"}));
}

// The forms in which the file functions take paths of any length.
TEST(WinLongPaths, PathsBecomeAbsoluteNormalisedLongForms) {
    wchar_t working[MAX_PATH + 1] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, working);
    std::wstring here(working, length);
    if (here.back() != L'\\') {
        here += L'\\';
    }
    // This path has 317 characters, beyond the 260 of MAX_PATH. The folder need not exist, as only
    // the text of the path is compared.
    const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\配置 测试\\key.cfg";
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\a\\b.cfg", L"\\\\?\\C:\\a\\b.cfg"},
        {L"C:/a/./b/../c.cfg", L"\\\\?\\C:\\a\\c.cfg"},
        {deep, L"\\\\?\\" + deep},
        {L"\\\\server\\share\\配置\\x.cfg", L"\\\\?\\UNC\\server\\share\\配置\\x.cfg"},
        {L"relative\\x.cfg", L"\\\\?\\" + here + L"relative\\x.cfg"},
        {L"\\\\?\\C:\\kept\\.\\as is", L"\\\\?\\C:\\kept\\.\\as is"},
        {L"\\\\.\\pipe\\kept", L"\\\\.\\pipe\\kept"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(toUtf8(path));
        EXPECT_EQ(longPathForm(path), expected);
    }
}

// A program folder deeper than MAX_PATH: settings files are written, read and replaced there
// like anywhere else.
TEST_F(WinFileAccessTest, SettingsFilesInAFolderDeeperThanMaxPath) {
    std::string folder = temp.utf8();
    // Each step adds 30 characters, a backslash and a name of 29, so the loop ends between 301 and
    // 330 bytes unless the temporary path was longer already. CreateDirectoryW makes one level at
    // a time and needs the long form at this depth.
    while (folder.size() <= 300) {
        folder += "\\a folder of thirty characters";
        ASSERT_TRUE(CreateDirectoryW(longPathForm(*toWide(folder)).c_str(), nullptr)) << folder;
    }
    for (const char* name : {"default.cfg", "配置 测试.cfg"}) {
        SCOPED_TRACE(name);
        const std::string path = files.join(folder, name);
        std::string error;
        EXPECT_FALSE(files.exists(path));
        ASSERT_TRUE(files.replaceFile(path, kGbkKeyLine, error)) << error;
        ASSERT_TRUE(files.replaceFile(path, kGbkKeyLine + kGbkKeyLine, error)) << error;
        EXPECT_TRUE(files.exists(path));
        EXPECT_EQ(files.readAll(path, error), kGbkKeyLine + kGbkKeyLine);
        EXPECT_EQ(files.fileSize(path), 2 * kGbkKeyLine.size());
    }
}

} // namespace
} // namespace trelvane
