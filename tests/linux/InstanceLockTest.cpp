// The one-copy lock with real processes and folders: where it lives, whatever the environment
// says, who holds it, that it goes with the process that held it, and that a second start
// reaches the holder.
#include "platform/linux/InstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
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

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// The lock's places in a folder of the test's: `run` standing for /run/user and `tmp` for
// /tmp.
class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLockTest() {
        std::random_device random;
        m_dir = fs::temp_directory_path() /
                ("trelvane-lock-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir / "run");
        fs::create_directories(m_dir / "tmp");
        m_places = {(m_dir / "run").string(), (m_dir / "tmp").string()};
        m_session = (m_dir / "run" / m_uid).string();
        m_own = (m_dir / "tmp" / ("trelvane-" + m_uid)).string();
    }
    ~InstanceLockTest() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void makeSessionFolder() const {
        fs::create_directory(m_session);
        fs::permissions(m_session, fs::perms::owner_all);
    }

    const std::string m_uid = std::to_string(::getuid());
    fs::path m_dir;
    LockPlaces m_places;
    std::string m_session;
    std::string m_own;
};

// A child process that takes the lock and waits until `go` is closed before it ends; it
// writes 'A' on the pipe `asked` each time another start asks it to come to the front.
struct Holder {
    pid_t pid = -1;
    int go = -1;
    int asked = -1;
    bool held = false;

    // Ends it, without letting go of anything itself.
    void end() {
        ::close(go);
        ::waitpid(pid, nullptr, 0);
        ::close(asked);
    }
};
Holder holdInChild(const std::string& name, const LockPlaces& places) {
    int go[2];
    int ready[2];
    int asked[2];
    if (::pipe(go) != 0 || ::pipe(ready) != 0 || ::pipe(asked) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        ::close(asked[0]);
        const InstanceLock lock(name, places);
        const char state = lock.state() == InstanceLock::State::Held ? 'H' : 'X';
        (void)!::write(ready[1], &state, 1);
        pollfd waits[2] = {{go[0], POLLIN, 0}, {lock.requestFd(), POLLIN, 0}};
        while (::poll(waits, 2, -1) > 0 && waits[0].revents == 0) {
            if (lock.takeRequests()) {
                (void)!::write(asked[1], "A", 1);
            }
        }
        ::_exit(0);
    }
    ::close(go[0]);
    ::close(ready[1]);
    ::close(asked[1]);
    char state = 0;
    const bool held = ::read(ready[0], &state, 1) == 1 && state == 'H';
    ::close(ready[0]);
    return {child, go[1], asked[0], held};
}

// A second start in a child process (a process's own record locks never stand in its way):
// whether it found the lock held by another and could ask that one to come to the front.
bool askInChild(const std::string& name, const LockPlaces& places) {
    const pid_t child = ::fork();
    if (child == 0) {
        const InstanceLock lock(name, places);
        ::_exit(lock.state() == InstanceLock::State::HeldByAnother && lock.askHolderToShow() ? 0
                                                                                             : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(InstanceLockTest, AnotherProcessHoldsItUntilItEnds) {
    makeSessionFolder();
    Holder holder = holdInChild("test", m_places);
    ASSERT_TRUE(holder.held) << "the child did not take the lock";
    {
        const InstanceLock second("test", m_places);
        EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);
        EXPECT_EQ(second.path(), m_session + "/test.lock");
        EXPECT_EQ(second.requestFd(), -1);
        const InstanceLock other("other", m_places);
        EXPECT_EQ(other.state(), InstanceLock::State::Held);
    }
    holder.end();
    const InstanceLock after("test", m_places);
    EXPECT_EQ(after.state(), InstanceLock::State::Held);
    struct stat st {};
    ASSERT_EQ(::stat(after.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two starts given different runtime folders, or none, or one that is not there, find the
// same lock: the environment plays no part.
TEST_F(InstanceLockTest, TheEnvironmentPlaysNoPart) {
    fs::create_directory(m_dir / "elsewhere");
    const std::optional<std::string> runtimes[] = {
        std::nullopt, std::string(""), std::string("relative"), (m_dir / "elsewhere").string(),
        (m_dir / "not-there").string()};
    for (bool session : {true, false}) {
        SCOPED_TRACE(session ? "with the session folder" : "without the session folder");
        if (session) {
            makeSessionFolder();
        } else {
            fs::remove_all(m_session);
        }
        const std::string folder = session ? m_session : m_own;
        const ScopedEnv first("XDG_RUNTIME_DIR", (m_dir / "elsewhere").string());
        Holder holder = holdInChild("test", m_places);
        ASSERT_TRUE(holder.held) << "the child did not take the lock";
        for (const std::optional<std::string>& runtime : runtimes) {
            SCOPED_TRACE(runtime.value_or("unset"));
            const ScopedEnv second("XDG_RUNTIME_DIR", runtime);
            const ScopedEnv tmp("TMPDIR", (m_dir / "elsewhere").string());
            const InstanceLock lock("test", m_places);
            EXPECT_EQ(lock.state(), InstanceLock::State::HeldByAnother) << lock.problem().path;
            EXPECT_EQ(lock.path(), folder + "/test.lock");
        }
        holder.end();
        EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "test.lock"));
    }
}

// Without a session folder of the user's alone the lock is in a folder of the user's own in
// the temporary folder, made 0700; one there that is not the user's alone is not used, and no
// lock can be had.
TEST_F(InstanceLockTest, WithoutASessionFolderItUsesAPrivateFolderOfItsOwn) {
    fs::create_directory(m_dir / "elsewhere");
    fs::permissions(m_dir / "elsewhere", fs::perms::owner_all);
    struct Case {
        const char* name;
        void (*make)(const std::string& at, const fs::path& dir);
    };
    const Case notPrivate[] = {
        {"a folder others may enter",
         [](const std::string& at, const fs::path&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
         }},
        {"a link to a private folder",
         [](const std::string& at, const fs::path& dir) {
             fs::create_directory_symlink(dir / "elsewhere", at);
         }},
        {"a file",
         [](const std::string& at, const fs::path&) { ::close(::creat(at.c_str(), 0600)); }},
    };
    // No session folder, or one that is not the user's alone: the folder of its own.
    for (const Case* c = nullptr; c != std::end(notPrivate);
         c = c == nullptr ? std::begin(notPrivate) : c + 1) {
        SCOPED_TRACE(c != nullptr ? c->name : "no session folder");
        fs::remove_all(m_session);
        fs::remove_all(m_own);
        if (c != nullptr) {
            c->make(m_session, m_dir);
        }
        {
            const InstanceLock lock("test", m_places);
            EXPECT_EQ(lock.state(), InstanceLock::State::Held) << lock.problem().path;
            EXPECT_EQ(lock.path(), m_own + "/test.lock");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(m_own.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }

    fs::remove_all(m_session);
    for (const Case& c : notPrivate) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_own);
        c.make(m_own, m_dir);
        const InstanceLock lock("test", m_places);
        EXPECT_EQ(lock.state(), InstanceLock::State::Unavailable);
        EXPECT_EQ(lock.problem().path, m_own);
        EXPECT_EQ(lock.problem().systemError, 0) << "not the user's alone";
        EXPECT_FALSE(fs::exists(fs::path(m_own) / "test.lock"));
        EXPECT_FALSE(fs::exists(m_dir / "elsewhere" / "test.lock"));
    }
}

// A second start asks the holder to come to the front; the holder hears each start once.
TEST_F(InstanceLockTest, ASecondStartReachesTheHolder) {
    makeSessionFolder();
    Holder holder = holdInChild("test", m_places);
    ASSERT_TRUE(holder.held) << "the child did not take the lock";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        const InstanceLock second("test", m_places);
        ASSERT_EQ(second.state(), InstanceLock::State::HeldByAnother);
        EXPECT_TRUE(second.askHolderToShow());
        char byte = 0;
        EXPECT_EQ(::read(holder.asked, &byte, 1), 1);
        EXPECT_EQ(byte, 'A');
    }
    holder.end();
}

// The socket of a holder that was killed is replaced by the next holder's; one that is gone
// cannot be asked.
TEST_F(InstanceLockTest, TheSocketOfAKilledHolderIsReplaced) {
    makeSessionFolder();
    const pid_t killed = ::fork();
    if (killed == 0) {
        const InstanceLock lock("test", m_places);
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(killed, nullptr, 0);
    ASSERT_TRUE(fs::exists(m_session + "/test.sock"));
    {
        const InstanceLock next("test", m_places);
        ASSERT_EQ(next.state(), InstanceLock::State::Held);
        ASSERT_GE(next.requestFd(), 0);
        EXPECT_FALSE(next.takeRequests());
        EXPECT_TRUE(askInChild("test", m_places));
        EXPECT_TRUE(readable(next.requestFd()));
        EXPECT_TRUE(next.takeRequests());
        EXPECT_FALSE(next.takeRequests());
    }
    fs::remove(m_session + "/test.sock");
    Holder holder = holdInChild("test", m_places);
    ASSERT_TRUE(holder.held);
    fs::remove(m_session + "/test.sock");
    const InstanceLock second("test", m_places);
    EXPECT_EQ(second.state(), InstanceLock::State::HeldByAnother);
    EXPECT_FALSE(second.askHolderToShow());
    holder.end();
}

} // namespace
} // namespace trelvane
