// The one-copy lock with real processes and folders: where it lives, who holds it, and that
// it goes with the process that held it.
#include "platform/linux/InstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace trelvane {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for as long as it lives; nothing means unset.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLockTest() {
        std::random_device random;
        m_dir = fs::temp_directory_path() /
                ("trelvane-lock-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    ~InstanceLockTest() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    fs::path m_dir;
};

// A child process takes the lock and waits for a byte on a pipe before it ends; returns its
// pid and the pipe's writing end, once the child holds the lock.
std::pair<pid_t, int> holdInChild(const std::string& name) {
    int go[2];
    int ready[2];
    if (::pipe(go) != 0 || ::pipe(ready) != 0) {
        return {-1, -1};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        const InstanceLock lock(name);
        const char state = lock.state() == InstanceLock::State::Held ? 'H' : 'X';
        (void)!::write(ready[1], &state, 1);
        char byte;
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char state = 0;
    const bool held = ::read(ready[0], &state, 1) == 1 && state == 'H';
    ::close(ready[0]);
    return {held ? child : -1, go[1]};
}

TEST_F(InstanceLockTest, AnotherProcessHoldsItUntilItEnds) {
    const ScopedEnv runtime("XDG_RUNTIME_DIR", m_dir.string());
    const auto [child, go] = holdInChild("test.lock");
    ASSERT_GT(child, 0) << "the child did not take the lock";
    {
        const InstanceLock second("test.lock");
        EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);
        EXPECT_EQ(second.path(), (m_dir / "test.lock").string());
        const InstanceLock other("other.lock");
        EXPECT_EQ(other.state(), InstanceLock::State::Held);
    }
    ::close(go); // the child ends, without letting go of anything itself
    int status = 0;
    ::waitpid(child, &status, 0);
    const InstanceLock after("test.lock");
    EXPECT_EQ(after.state(), InstanceLock::State::Held);
    struct stat st {};
    ASSERT_EQ(::stat(after.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without XDG_RUNTIME_DIR (or with one that is no absolute path) the lock is in a folder of
// the user's own in TMPDIR, made 0700; one that is not the user's alone is not used.
TEST_F(InstanceLockTest, WithoutARuntimeFolderItUsesAPrivateFolderOfItsOwn) {
    if (fs::is_directory("/run/user/" + std::to_string(::getuid()))) {
        GTEST_SKIP() << "the session's runtime folder is there and is used instead";
    }
    const std::string own = (m_dir / ("trelvane-" + std::to_string(::getuid()))).string();
    const ScopedEnv tmp("TMPDIR", m_dir.string());
    for (const std::optional<std::string>& runtime :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative")}) {
        SCOPED_TRACE(runtime.value_or("unset"));
        const ScopedEnv unset("XDG_RUNTIME_DIR", runtime);
        {
            const InstanceLock lock("test.lock");
            EXPECT_EQ(lock.state(), InstanceLock::State::Held) << lock.problem();
            EXPECT_EQ(lock.path(), own + "/test.lock");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    const ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
    fs::remove_all(own);
    fs::create_directory(m_dir / "elsewhere");
    struct Case {
        const char* name;
        void (*make)(const std::string& own, const fs::path& dir);
    };
    const Case cases[] = {
        {"a folder others may enter",
         [](const std::string& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
         }},
        {"a link to a private folder",
         [](const std::string& at, const fs::path& dir) {
             fs::permissions(dir / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(dir / "elsewhere", at);
         }},
        {"a file",
         [](const std::string& at, const fs::path&) { ::close(::creat(at.c_str(), 0600)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(own);
        c.make(own, m_dir);
        const InstanceLock lock("test.lock");
        EXPECT_EQ(lock.state(), InstanceLock::State::Unavailable);
        EXPECT_NE(lock.problem().find(own), std::string::npos) << lock.problem();
        EXPECT_FALSE(fs::exists(fs::path(own) / "test.lock"));
        EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "test.lock"));
    }
}

} // namespace
} // namespace trelvane
