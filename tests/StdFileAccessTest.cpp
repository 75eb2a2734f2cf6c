#include "platform/std/StdFileAccess.h"
#include "files/gen_file.h"
#include "files/public.h"
#include "tests/SettingsFixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>

// The file calls that make a save durable, seen from inside the program: while
// `g_recordSync` is set, each fsync and rename is noted, then passed on to the system.
namespace {
bool g_recordSync = false;
std::vector<std::string> g_syncCalls;

std::string pathOfDescriptor(int fd) {
    char buffer[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "?";
}
} // namespace

extern "C" int fsync(int fd) {
    if (g_recordSync) {
        g_syncCalls.push_back("fsync " + pathOfDescriptor(fd));
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_recordSync) {
        g_syncCalls.push_back(std::string("rename ") + from + " " + to);
    }
    return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace trelvane {
namespace {

namespace fs = std::filesystem;

// Something that is neither a regular file nor a folder, made in the test's folder.
void makeFifo(const fs::path& at) {
    ASSERT_EQ(mkfifo(at.c_str(), 0644), 0) << std::strerror(errno);
}

void makeSocket(const fs::path& at) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    close(fd);
}

// A character device like /dev/null inside the test's folder, where a fault would replace
// only the test's own node. False where device nodes cannot be made (no CAP_MKNOD).
bool makeDevice(const fs::path& at) {
    return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// Reads `path` on another thread; should it still wait after a few seconds (a FIFO
// without a writer), a writer comes and goes so that the read ends and the test fails
// instead of hanging.
std::optional<std::string> readWithoutHanging(const FileAccess& files, const std::string& path,
                                              std::string& error) {
    auto reading = std::async(std::launch::async, [&] { return files.readAll(path, error); });
    if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path << " waited for a writer";
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            close(fd);
        }
    }
    return reading.get();
}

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
        StdFileAccess writer;
        ASSERT_TRUE(writer.replaceFile(path(name), bytes, error)) << error;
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
    // Every entry of the folder with its kind, and the content of regular files or the
    // target of links.
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            const std::string name = entry.path().lexically_relative(m_dir).generic_string();
            const fs::file_status st = fs::symlink_status(entry.path());
            std::string& what = out[name];
            what = std::to_string(static_cast<int>(st.type()));
            if (fs::is_symlink(st)) {
                what += " -> " + fs::read_symlink(entry.path()).string();
            } else if (fs::is_regular_file(st)) {
                std::string error;
                what += " " + files.readAll(entry.path().string(), error).value_or("?");
            }
        }
        return out;
    }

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

// Only what is not there at all does not exist: a folder or a loop of links stands where
// the file would be, and reading it says what it is.
TEST_F(StdFileAccessTest, ReadsFailWithAReason) {
    fs::create_directory(dir() / "folder.cfg");
    fs::create_symlink("loop.cfg", dir() / "loop.cfg");
    fs::create_symlink("none.cfg", dir() / "dangling.cfg");
    put("plain", "a file");
    struct Case {
        const char* name;
        bool exists;
        const char* reason; // nothing: the system's own words
    };
    const Case cases[] = {
        {"folder.cfg", true, "It is a folder, not a file."},
        {"loop.cfg", true, "Too many levels of symbolic links."},
        {"none.cfg", false, nullptr},
        {"dangling.cfg", false, nullptr},
        {"plain/x.cfg", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(files.readAll(path(c.name), error));
        EXPECT_FALSE(error.empty());
        if (c.reason != nullptr) {
            EXPECT_EQ(error, c.reason);
        }
        EXPECT_EQ(files.exists(path(c.name)), c.exists);
        EXPECT_FALSE(files.fileSize(path(c.name)));
    }
}

// Only a regular file of at most 1 MiB is read: anything else could block start-up (a
// FIFO), never end (a device) or exhaust memory.
TEST_F(StdFileAccessTest, ReadsOnlyRegularFilesOfAtMostOneMebibyte) {
    const std::string oneMebibyte(1 << 20, 'x');
    put("limit.cfg", oneMebibyte);
    put("over.cfg", oneMebibyte + "x");
    put("a.cfg", "DEVID=3\r\n");
    makeFifo(dir() / "fifo.cfg");
    makeSocket(dir() / "socket.cfg");
    fs::create_symlink("/dev/null", dir() / "null.cfg");
    fs::create_symlink("a.cfg", dir() / "link.cfg");
    fs::create_directory(dir() / "folder.cfg");

    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> bytes; // nothing: refused
    };
    const Case cases[] = {
        {"exactly 1 MiB", path("limit.cfg"), oneMebibyte},
        {"a link to a regular file", path("link.cfg"), "DEVID=3\r\n"},
        {"1 MiB and a byte", path("over.cfg"), std::nullopt},
        {"a FIFO", path("fifo.cfg"), std::nullopt},
        {"a socket", path("socket.cfg"), std::nullopt},
        {"a device", "/dev/null", std::nullopt},
        {"a link to a device", path("null.cfg"), std::nullopt},
        {"a folder", path("folder.cfg"), std::nullopt},
        {"a name holding a NUL byte", path("a.cfg") + std::string(1, '\0') + "x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::optional<std::string> bytes = readWithoutHanging(files, c.path, error);
        EXPECT_EQ(bytes.has_value(), c.bytes.has_value()) << error;
        EXPECT_TRUE(bytes == c.bytes) << (bytes ? bytes->size() : 0) << " bytes";
        EXPECT_EQ(error.empty(), c.bytes.has_value()) << error;
    }
}

// What cannot be read is reported at start-up and through the open dialog, and nothing of
// it is applied; start-up does not wait on a FIFO named default.cfg.
TEST_F(StdFileAccessTest, SettingsFileThatIsNoRegularFileIsReportedNotRead) {
    makeFifo(dir() / "default.cfg");
    put("key.cfg", std::string((1 << 20) + 1, ' '));
    makeFifo(dir() / "picked.cfg");
    struct Case {
        const char* name;
        std::string path;
        std::function<void(SettingsContext&)> read;
    };
    const Case cases[] = {
        {"start-up profile", path("default.cfg"),
         [](SettingsContext& ctx) {
             EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::Profile, true));
         }},
        {"start-up key file", path("key.cfg"),
         [](SettingsContext& ctx) {
             EXPECT_TRUE(loadFromAppFolder(ctx, SettingsFileKind::KeyFile, true));
         }},
        {"picked in the open dialog", path("picked.cfg"),
         [](SettingsContext& ctx) { openFileWithDialog(ctx, SettingsFileKind::Profile); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost host;
        Shifter shifter(host);
        host.attach(shifter);
        shifter.resetAll();
        ScriptedDialogs dialogs;
        dialogs.paths.push_back(c.path);
        SettingsContext ctx{shifter, dialogs, files, dir().string()};
        auto reading = std::async(std::launch::async, [&] { c.read(ctx); });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "reading waited for a writer";
            const int fd = open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
            }
        }
        reading.get();
        const std::vector<std::string> shown = dialogs.messageTexts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("Cannot read the file " + c.path + ": ", 0), 0u) << shown[0];
        EXPECT_EQ(shifter.settings().DeviceId, 0);
    }
}

// A save onto something that is no regular file, or to a name holding a NUL byte, is
// refused and leaves everything as it was. (No device here: a fault would replace one.)
TEST_F(StdFileAccessTest, SavingOntoWhatIsNoRegularFileIsRefused) {
    put("a.cfg", "keep me");
    makeFifo(dir() / "fifo.cfg");
    makeSocket(dir() / "socket.cfg");
    fs::create_directory(dir() / "folder.cfg");
    fs::create_symlink("folder.cfg", dir() / "folderlink.cfg");
    fs::create_symlink("fifo.cfg", dir() / "fifolink.cfg");
    std::vector<std::string> cases = {
        path("fifo.cfg"),
        path("socket.cfg"),
        path("fifolink.cfg"),
        path("folder.cfg"),
        path("folderlink.cfg"),
        path("a.cfg") + std::string(1, '\0') + "x",
        path("a.cfg") + std::string(1, '\0'),
        path(".a.cfg") + std::string(1, '\0') + "x",
    };
    if (makeDevice(dir() / "device.cfg")) {
        fs::create_symlink("device.cfg", dir() / "devicelink.cfg");
        cases.push_back(path("device.cfg"));
        cases.push_back(path("devicelink.cfg"));
    }
    const std::map<std::string, std::string> before = snapshot();
    for (const std::string& target : cases) {
        SCOPED_TRACE(::testing::PrintToString(target));
        std::string error;
        EXPECT_FALSE(files.replaceFile(target, "new bytes", error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(snapshot(), before);
    }

    // The user hears of it the usual way.
    RecordingHost host;
    Shifter shifter(host);
    host.attach(shifter);
    ScriptedDialogs dialogs;
    SettingsContext ctx{shifter, dialogs, files, dir().string()};
    dialogs.paths.push_back(path("fifo.cfg"));
    saveProfile(ctx);
    ASSERT_EQ(dialogs.messageTexts().size(), 1u);
    EXPECT_EQ(
        dialogs.messageTexts()[0].rfind("Cannot write the file " + path("fifo.cfg") + ": ", 0), 0u);
    EXPECT_EQ(snapshot(), before);
}

// A settings file that is a symbolic link is replaced where the link leads; the link stays.
TEST_F(StdFileAccessTest, SavingThroughALinkReplacesItsTarget) {
    fs::create_directory(dir() / "real");
    put("real/a.cfg", "old a");
    put("real/b.cfg", "old b");
    fs::create_symlink("real/a.cfg", dir() / "relative.cfg");
    fs::create_symlink(dir() / "real/b.cfg", dir() / "absolute.cfg");
    fs::create_symlink("relative.cfg", dir() / "chain.cfg");
    fs::create_symlink("real/new.cfg", dir() / "dangling.cfg");

    struct Case {
        const char* link;
        const char* target;
    };
    const Case cases[] = {
        {"relative.cfg", "real/a.cfg"},
        {"absolute.cfg", "real/b.cfg"},
        {"chain.cfg", "real/a.cfg"},
        {"dangling.cfg", "real/new.cfg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::map<std::string, std::string> want = snapshot();
        want[c.target] = std::to_string(static_cast<int>(fs::file_type::regular)) + " " + c.link;
        std::string error;
        ASSERT_TRUE(files.replaceFile(path(c.link), c.link, error)) << error;
        EXPECT_EQ(snapshot(), want);
    }
}

// The new content reaches the disk before it takes the old one's name, and the folder's
// new entry after.
TEST_F(StdFileAccessTest, SavingFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "a new file");
        if (existed) {
            put("d.cfg", "old");
        }
        g_syncCalls.clear();
        g_recordSync = true;
        std::string error;
        const bool written = files.replaceFile(path("d.cfg"), "new", error);
        g_recordSync = false;
        ASSERT_TRUE(written) << error;

        ASSERT_EQ(g_syncCalls.size(), 3u) << ::testing::PrintToString(g_syncCalls);
        const std::string renameCall = g_syncCalls[1];
        ASSERT_EQ(renameCall.rfind("rename ", 0), 0u);
        const std::string temporary = renameCall.substr(7, renameCall.find(' ', 7) - 7);
        EXPECT_EQ(g_syncCalls[0], "fsync " + temporary);
        EXPECT_EQ(renameCall, "rename " + temporary + " " + path("d.cfg"));
        EXPECT_EQ(g_syncCalls[2], "fsync " + dir().string());
        EXPECT_EQ(snapshot().at("d.cfg"),
                  std::to_string(static_cast<int>(fs::file_type::regular)) + " new");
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
