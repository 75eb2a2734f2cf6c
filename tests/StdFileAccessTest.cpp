#include "platform/std/StdFileAccess.h"
#include "files/gen_file.h"
#include "files/public.h"
#include "tests/SettingsFixture.h"

#include <filesystem>
#include <random>
#include <set>

namespace trelvane {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own under the system's temporary folder, removed afterwards.
class StdFileAccessTest : public ::testing::Test {
protected:
    StdFileAccessTest() {
        std::random_device random;
        m_dir = fs::temp_directory_path() /
                ("trelvane-files-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    ~StdFileAccessTest() override {
        std::error_code ec;
        fs::permissions(m_dir / "readonly.cfg", fs::perms::owner_all, ec);
        fs::remove_all(m_dir, ec);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }
    void put(const std::string& name, const std::string& bytes) const {
        std::string error;
        StdFileAccess files;
        ASSERT_TRUE(files.replaceFile(path(name), bytes, error)) << error;
    }
    // What the folder holds, names and contents of regular files.
    std::set<std::string> listing(const fs::path& dir) const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            names.insert(fs::relative(entry.path(), m_dir).generic_string());
        }
        return names;
    }
    fs::path dir() const { return m_dir; }

    StdFileAccess files;

private:
    fs::path m_dir;
};

TEST_F(StdFileAccessTest, ReplacesWholeFilesAndLeavesNothingElse) {
    std::string error;
    EXPECT_FALSE(files.exists(path("a.cfg")));
    ASSERT_TRUE(files.replaceFile(path("a.cfg"), std::string(10000, 'x'), error)) << error;
    const std::string bytes("X0MIN=1\r\nY0MAX=2\r\r\n\0\xFF", 21);
    ASSERT_TRUE(files.replaceFile(path("a.cfg"), bytes, error)) << error;

    EXPECT_TRUE(files.exists(path("a.cfg")));
    EXPECT_EQ(files.readAll(path("a.cfg"), error), bytes);
    EXPECT_EQ(files.fileSize(path("a.cfg")), bytes.size());
    EXPECT_EQ(listing(dir()), (std::set<std::string>{"a.cfg"}));
    EXPECT_EQ(files.join(dir().string(), "a.cfg"), path("a.cfg"));
}

TEST_F(StdFileAccessTest, FailuresGiveAReasonAndLeaveNoFileBehind) {
    put("plain", "I am a file");
    fs::create_directory(dir() / "folder.cfg");
    put("readonly.cfg", "keep me");
    fs::permissions(dir() / "readonly.cfg", fs::perms::owner_read | fs::perms::group_read);
    const std::set<std::string> before = listing(dir());

    // Root ignores permission bits, so these are failures that stop anyone.
    const std::string cases[] = {
        path("plain") + "/x.cfg", // its folder is a file
        path("missing/x.cfg"),    // its folder does not exist
        path("folder.cfg"),       // a folder stands in its place
        path("readonly.cfg"),     // marked read-only
    };
    for (const std::string& target : cases) {
        SCOPED_TRACE(target);
        std::string error;
        EXPECT_FALSE(files.replaceFile(target, "new bytes", error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(listing(dir()), before);
    }
    std::string error;
    EXPECT_EQ(files.readAll(path("readonly.cfg"), error), "keep me");
}

TEST_F(StdFileAccessTest, ReadsFailWithAReason) {
    fs::create_directory(dir() / "folder.cfg");
    for (const std::string& target : {path("folder.cfg"), path("none.cfg")}) {
        SCOPED_TRACE(target);
        std::string error;
        EXPECT_FALSE(files.readAll(target, error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(files.exists(target));
        EXPECT_FALSE(files.fileSize(target));
    }
}

// The whole path on disk: generate into the program's folder, read back, save elsewhere.
TEST_F(StdFileAccessTest, SettingsFilesOnDisk) {
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    shifter.resetAll();
    ScriptedDialogs dialogs;
    SettingsContext ctx{shifter, dialogs, files, dir().string()};

    dialogs.answers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes};
    generateDefaultProfile(ctx);
    generateKeyFile(ctx);
    EXPECT_EQ(dialogs.messageTexts().size(), 3u); // two questions and one success
    std::string error;
    EXPECT_EQ(files.readAll(path("default.cfg"), error), expectedFile("default.cfg"));
    EXPECT_EQ(files.readAll(path("key.cfg"), error), expectedFile("key.cfg"));
    EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::Profile, true));
    EXPECT_EQ(shifter.zones[7], (Zone{58035, 58034, 65535, 65534}));

    shifter.setDeviceId(-1);
    shifter.zones[0] = Zone{-2147483647 - 1, -1, 0, 2147483647};
    shifter.zones[1] = Zone{5000, -65535, -10, -30000};
    shifter.zones[7] = Zone{-55536, -50536, -60536, -55536};
    shifter.setLfsMode(true);
    shifter.setPressMode(PressMode::PressThenRelease);
    shifter.setAutoCentre(true);
    shifter.setNeutralKey(true);
    dialogs.paths.push_back(path("saved"));
    saveProfile(ctx);
    EXPECT_EQ(files.readAll(path("saved"), error), expectedFile("profile_negative.cfg"));
    EXPECT_EQ(listing(dir()), (std::set<std::string>{"default.cfg", "key.cfg", "saved"}));
}

TEST_F(StdFileAccessTest, UnwritableTargetIsReportedAndNothingIsLeft) {
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    ScriptedDialogs dialogs;
    put("blocker", "a file where the program's folder should be");
    SettingsContext ctx{shifter, dialogs, files, path("blocker")};

    dialogs.answers = {MessageAnswer::Yes};
    generateDefaultProfile(ctx);
    dialogs.paths.push_back(path("blocker") + "/mine.cfg");
    saveProfile(ctx);

    const std::vector<std::string> shown = dialogs.messageTexts();
    ASSERT_EQ(shown.size(), 3u); // the question and two write errors
    for (const std::string& text : {shown[1], shown[2]}) {
        EXPECT_EQ(text.rfind("Cannot write the file " + path("blocker"), 0), 0u) << text;
        EXPECT_NE(text.find("\r无法写入文件 "), std::string::npos) << text;
    }
    EXPECT_EQ(listing(dir()), (std::set<std::string>{"blocker"}));
}

} // namespace
} // namespace trelvane
