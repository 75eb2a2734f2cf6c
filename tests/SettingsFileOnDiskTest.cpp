// default.cfg and key.cfg on the real file system when they are missing or are no file: the
// window says what stands there, and offers to generate only what is missing.
#include "tests/Form2Fixture.h"

#ifdef _WIN32
#include "platform/windows/WinFileAccess.h"
#else
#include "platform/std/StdFileAccess.h"
#endif

#include <filesystem>
#include <random>

namespace trelvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
using DiskFileAccess = WinFileAccess;
// Neither the C++ library nor wine makes a link from a Windows program; the links are made
// from outside for the program under wine in tests/cli/RunNoFileCase.cmake.
constexpr bool kCanMakeLinks = false;
#else
using DiskFileAccess = StdFileAccess;
// Cases that need a link are skipped where this is false; the missing-file and folder cases run
// everywhere.
constexpr bool kCanMakeLinks = true;
#endif

// The file access takes UTF-8 strings. u8string gives UTF-8 on every platform but in char8_t
// units, so the bytes are copied over one by one.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// What stands where a settings file should be.
enum class Stand { Missing, LinkToNowhere, Folder, LinkLoop };

// Nothing may stand at the path beforehand, since creating a link over an existing entry throws.
// The caller therefore removes the good file first, which is already all that Missing needs.
void make(Stand stand, const fs::path& at) {
    switch (stand) {
    case Stand::Missing:
        break;
    case Stand::LinkToNowhere:
        // A relative target is resolved from the folder of the link, so a write through this link
        // would create nowhere.cfg in the test's own folder.
        fs::create_symlink("nowhere.cfg", at);
        break;
    case Stand::Folder:
        fs::create_directory(at);
        break;
    case Stand::LinkLoop:
        // The link names itself, so following it never reaches a file and the system gives up with
        // an error other than "not found".
        fs::create_symlink(at.filename(), at);
        break;
    }
}

// Builds the two-language message: the English sentence, a carriage return, then the Chinese one.
// The reason is passed in both languages because it stands in the middle of each.
std::string readError(const std::string& path, const char* english, const char* chinese) {
    return "Cannot read the file " + path + ": " + english +
           " Nothing was changed.\r无法读取文件 " + path + "：" + chinese + "未做任何更改。";
}

// Gives each test a folder of its own on the real disk, with scripted stick, keys, dialogs and
// desktop around it. The window is declared last and so destroyed first, while the services it was
// given still exist.
class SettingsFileOnDisk : public ::testing::Test {
protected:
    SettingsFileOnDisk() {
        // Two random numbers in the name keep test runs that go on at the same time out of each
        // other's folder.
        std::random_device random;
        m_dir = fs::temp_directory_path() /
                ("trelvane-settings-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    ~SettingsFileOnDisk() override {
        // The form with an error code is used because an exception leaving a destructor would end
        // the program.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string folder() const { return utf8(m_dir); }
    std::string path(const char* name) const { return files.join(folder(), name); }
    void put(const char* name, const std::string& bytes) {
        std::string error;
        // A failed assertion returns from this helper but not from the test that called it.
        ASSERT_TRUE(files.replaceFile(path(name), bytes, error)) << error;
    }
    void remove(const char* name) { fs::remove(m_dir / name); }
    void start() {
        // Each start builds a new window, so settings from the case before do not carry over. The
        // key recorder is passed twice, as injector and as waiter.
        form = std::make_unique<Form2>(
            Form2Services{stick, keys, keys, dialogs, files, desktop, folder()});
        form->load();
    }

    fs::path m_dir;
    DiskFileAccess files;
    ScriptedStickReader stick;
    RecordingKeyInjector keys;
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    std::unique_ptr<Form2> form;
};

TEST_F(SettingsFileOnDisk, MissingOrNoFileAtStartUpAndOnReload) {
    const std::string generateDefault =
        "default.cfg not found, do you want to generate one? (program can be run without "
        "default.cfg)\r\r未找到default.cfg，是否现在生成？（无default.cfg程序也可运行）";
    const std::string overwriteDefault =
        "Current default.cfg will be overwritten if exists, are you sure?\r\r"
        "现有default.cfg（若存在）将被覆盖，是否确定？";
    const std::string generateKey = "key.cfg not found, do you want to generate one?";
    const std::string overwriteKey = "Current key.cfg will be overwritten if exists, are you "
                                     "sure?\r\r现有key.cfg（若存在）将被覆盖，是否确定？";
    const std::string keyPath = path("key.cfg");
    const std::string keyNotFound = "key.cfg was not found: " + keyPath +
                                    ". Nothing was changed; Generate File/生成文件 makes one.\r"
                                    "未找到 key.cfg：" +
                                    keyPath + "，未做任何更改；可用“生成文件”生成。";
    const auto folderError = [](const std::string& p) {
        return readError(p, "It is a folder, not a file.", "它是文件夹，不是文件。");
    };
    const auto loopError = [](const std::string& p) {
        return readError(p, "Too many levels of symbolic links.", "符号链接层数过多。");
    };

    // The two moments differ for a missing file: start-up offers to generate it, while Reload only
    // reports it. A folder or a loop of links gives the same read error at both.
    enum class When { StartUp, Reload };
    struct Case {
        const char* name;
        Stand stand;
        When when;
        const char* file;
        // The boxes shown, each answered with its default button: the offer to generate
        // (Yes), then the question whether to overwrite (No), so nothing is written.
        std::vector<std::string> messages;
    };
    const std::string defaultPath = path("default.cfg");
    // A link whose target is missing counts as a missing file, so its rows expect the same boxes
    // as the Missing rows. A folder or a loop is reported as unreadable, and no offer to generate
    // follows.
    const Case cases[] = {
        {"missing default.cfg at start-up",
         Stand::Missing,
         When::StartUp,
         "default.cfg",
         {generateDefault, overwriteDefault}},
        {"default.cfg a link to nowhere at start-up",
         Stand::LinkToNowhere,
         When::StartUp,
         "default.cfg",
         {generateDefault, overwriteDefault}},
        {"default.cfg a folder at start-up",
         Stand::Folder,
         When::StartUp,
         "default.cfg",
         {folderError(defaultPath)}},
        {"default.cfg a loop of links at start-up",
         Stand::LinkLoop,
         When::StartUp,
         "default.cfg",
         {loopError(defaultPath)}},
        {"missing key.cfg at start-up",
         Stand::Missing,
         When::StartUp,
         "key.cfg",
         {generateKey, overwriteKey}},
        {"key.cfg a link to nowhere at start-up",
         Stand::LinkToNowhere,
         When::StartUp,
         "key.cfg",
         {generateKey, overwriteKey}},
        {"key.cfg a folder at start-up",
         Stand::Folder,
         When::StartUp,
         "key.cfg",
         {folderError(keyPath)}},
        {"key.cfg a loop of links at start-up",
         Stand::LinkLoop,
         When::StartUp,
         "key.cfg",
         {loopError(keyPath)}},
        {"missing key.cfg on Reload", Stand::Missing, When::Reload, "key.cfg", {keyNotFound}},
        {"key.cfg a link to nowhere on Reload",
         Stand::LinkToNowhere,
         When::Reload,
         "key.cfg",
         {keyNotFound}},
        {"key.cfg a folder on Reload",
         Stand::Folder,
         When::Reload,
         "key.cfg",
         {folderError(keyPath)}},
        {"key.cfg a loop of links on Reload",
         Stand::LinkLoop,
         When::Reload,
         "key.cfg",
         {loopError(keyPath)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!kCanMakeLinks && (c.stand == Stand::LinkToNowhere || c.stand == Stand::LinkLoop)) {
            continue;
        }
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_dir)) {
            // Removing a link takes away the link itself and does not follow it, so leftovers of
            // every kind can be cleared this way.
            fs::remove_all(entry.path(), ec);
        }
        // Both values differ from what the window has without files, device id 0 and scan key 8,
        // so it shows whether each file was read.
        put("default.cfg", "DEVID=3\r\n");
        put("key.cfg", "DXGG3=&H20\r\n");
        // For start-up the good file is replaced before the window loads.
        if (c.when == When::StartUp) {
            remove(c.file);
            make(c.stand, m_dir / c.file);
        }
        dialogs.records.clear();
        start();
        if (c.when == When::Reload) {
            // For Reload the window first loads two good files without a box; the file is swapped
            // afterwards, so any box below comes from the menu command.
            ASSERT_TRUE(dialogs.records.empty());
            remove(c.file);
            make(c.stand, m_dir / c.file);
            form->menu(CommandId::MenuReload);
        }
        EXPECT_EQ(dialogs.messageTexts(), c.messages);
        // What was read stays, and nothing was written.
        EXPECT_EQ(form->shifter().settings().DeviceId,
                  std::string(c.file) == "default.cfg" && c.when == When::StartUp ? 0 : 3);
        EXPECT_EQ(form->shifter().keys.ScanKeyTable[3],
                  std::string(c.file) == "key.cfg" && c.when == When::StartUp ? 8 : 0x20);
        std::string error;
        // A file that cannot be read gives "-". Any other text in the default.cfg rows would mean
        // that something was written despite the answer No.
        EXPECT_EQ(files.readAll(path("default.cfg"), error).value_or("-"),
                  std::string(c.file) == "default.cfg" ? "-" : "DEVID=3\r\n");
        // Catches a write that went through the dangling link, which the check of default.cfg
        // alone could not show for key.cfg.
        EXPECT_FALSE(fs::exists(m_dir / "nowhere.cfg"));
    }
}

} // namespace
} // namespace trelvane
