// trelvane-cli as a process: what its standard descriptors, its script and signals do to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace trelvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit for a single read(), far above a normal run, so that a program that hangs fails the
// test instead of blocking it.
constexpr auto kPatience = std::chrono::seconds(30);
const std::string kCases = TRELVANE_CLI_CASES_DIR;

// How a standard descriptor of the program is set up.
struct Stream {
    // With Pipe the test holds the other end, with Closed the program starts without the
    // descriptor, and with Given it gets a copy of one that the test opened and closes itself.
    enum class Kind { Pipe, Closed, Given };
    Kind kind = Kind::Pipe;
    int fd = -1; // Given
    static Stream pipe() { return {}; }
    static Stream closed() { return {Kind::Closed, -1}; }
    static Stream given(int fd) { return {Kind::Given, fd}; }
};

// A running trelvane-cli; the ends of the pipes that were asked for.
class Cli {
public:
    // Starts the program with descriptors 0 to 2 set up as asked. The checks are EXPECT because
    // ASSERT cannot be used in a constructor: a failure is recorded and the constructor goes on.
    Cli(const std::vector<std::string>& args, Stream input, Stream output,
        Stream errors = Stream::pipe()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const Stream streams[3] = {input, output, errors};
        // Where the test's end of each pipe goes; a stream that is not a pipe leaves its member at
        // -1.
        int* ours[3] = {&m_in, &m_out, &m_err};
        std::vector<int> theirs;
        for (int fd = 0; fd < 3; ++fd) {
            switch (streams[fd].kind) {
            case Stream::Kind::Pipe: {
                int p[2];
                // O_CLOEXEC keeps these descriptors out of the program, while the copies that dup2
                // makes at 0, 1 and 2 stay open. A program that inherited the write end of its own
                // input would never see that input end.
                EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
                // Input flows to the program, so it gets the read end p[0]; for output and errors
                // it gets the write end p[1].
                const int childEnd = fd == 0 ? p[0] : p[1];
                *ours[fd] = fd == 0 ? p[1] : p[0];
                theirs.push_back(childEnd);
                posix_spawn_file_actions_adddup2(&actions, childEnd, fd);
                break;
            }
            case Stream::Kind::Closed:
                posix_spawn_file_actions_addclose(&actions, fd);
                break;
            case Stream::Kind::Given:
                posix_spawn_file_actions_adddup2(&actions, streams[fd].fd, fd);
                break;
            }
        }
        // The stop signals as a terminal would deliver them, whatever the test runner ignores.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        // With SIGPIPE at its default, a program that does nothing about it dies by the signal
        // when its reader has gone, instead of exiting with a status.
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // Without this flag posix_spawn takes no notice of the set of signals.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> all = {TRELVANE_CLI};
        all.insert(all.end(), args.begin(), args.end());
        // These pointers lead into the strings of `all`, which must stay unchanged until
        // posix_spawn returns.
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // As long as the test kept a write end open itself, read() would never see the output end.
        for (int fd : theirs) {
            ::close(fd);
        }
    }
    ~Cli() {
        // finish() sets m_pid to -1 before it waits, so a process that is already reaped, whose
        // number may have been given out again, gets no signal. One still running is killed and
        // reaped here, which also ends a run that timed out.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        for (int fd : {m_in, m_out, m_err}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void write(const std::string& text) {
        // Needs an input made as a Pipe. A failed ASSERT leaves only this function; the test goes
        // on.
        ASSERT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads what the program prints until `until` appears in its output, or until both its
    // output and its error output end; false when it takes longer than any run should.
    bool read(const std::string& until = std::string()) {
        // One deadline for the whole loop, so that a program that keeps printing a little cannot
        // extend it.
        const auto deadline = Clock::now() + kPatience;
        for (;;) {
            // Checked before polling, so text that an earlier read() already collected counts at
            // once.
            if (!until.empty() && out.find(until) != std::string::npos) {
                return true;
            }
            // poll() passes over negative descriptors and sets their revents to 0, so a stream
            // that has ended can keep its place.
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
            if (m_out < 0 && m_err < 0) {
                // Both streams have ended: that is success for a caller who asked for the end, and
                // failure for one whose text never came.
                return until.empty();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || ::poll(fds, 2, static_cast<int>(left.count())) == 0) {
                return false;
            }
            // Both streams are drained in turn. If only the output were read, a program that
            // filled the pipe of its error output would block for good.
            for (int i = 0; i < 2; ++i) {
                int& fd = i == 0 ? m_out : m_err;
                // revents can also hold POLLHUP or POLLERR, which were not asked for; the read
                // below then meets the end or the error.
                if (fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                char chunk[4096];
                const ssize_t n = ::read(fd, chunk, sizeof chunk);
                // The end of the stream and an error are treated alike. fd refers to the member,
                // so setting it to -1 also keeps the destructor from closing it again.
                if (n <= 0) {
                    ::close(fd);
                    fd = -1;
                } else {
                    (i == 0 ? out : err).append(chunk, static_cast<std::size_t>(n));
                }
            }
        }
    }
    void signal(int number) { ::kill(m_pid, number); }
    // Reads to the end, then waits for the program; its wait status, or nothing when it
    // does not end in time (it is then killed).
    std::optional<int> finish() {
        // Reading comes before waiting, because a program blocked on a full pipe would never end.
        // The test's end of the input stays open until the destructor, so a program that reads on
        // to the end of a piped input does not finish here by itself.
        if (!read()) {
            return std::nullopt;
        }
        int status = 0;
        // Cleared first, so that the destructor leaves the process alone whatever waitpid returns.
        const pid_t pid = m_pid;
        m_pid = -1;
        if (::waitpid(pid, &status, 0) != pid) {
            return std::nullopt;
        }
        return status;
    }

    std::string out;
    std::string err;

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
};

// A fresh copy of a case's program folder, removed afterwards.
class CliProcessTest : public ::testing::Test {
protected:
    CliProcessTest() {
        std::random_device random;
        // Two random numbers keep test processes that run side by side out of each other's
        // folders.
        m_dir = fs::temp_directory_path() /
                ("trelvane-cli-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_dir);
        // Without the recursive option this copies the files directly in the folder, not the
        // contents of subfolders.
        fs::copy(kCases + "/readme/folder", m_dir);
    }
    ~CliProcessTest() override {
        // With an error code remove_all reports failure without throwing file system errors, which
        // must not leave a destructor.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string folder() const { return m_dir.string(); }

private:
    fs::path m_dir;
};

// As text, one comparison tells a timeout, a signal and an exit status apart, and a failure shows
// which of them it was.
std::string exitDescription(const std::optional<int>& status) {
    if (!status) {
        return "did not end";
    }
    if (WIFSIGNALED(*status)) {
        return "ended by signal " + std::to_string(WTERMSIG(*status));
    }
    return "exit status " + std::to_string(WEXITSTATUS(*status));
}

std::string exitStatus(int code) {
    return "exit status " + std::to_string(code);
}

TEST_F(CliProcessTest, OutputThatCannotBeWrittenEndsWithStatusOne) {
    // /dev/full opens normally and refuses each write for lack of space.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    // With its read end closed right away, this pipe makes a write fail with EPIPE, or raise
    // SIGPIPE where that is not ignored.
    int gone[2];
    ASSERT_EQ(::pipe2(gone, O_CLOEXEC), 0);
    ::close(gone[0]);
    struct Case {
        const char* name;
        Stream out;
    };
    const Case cases[] = {
        {"a full disk", Stream::given(full)},
        {"a closed standard output", Stream::closed()},
        {"a reader that went away", Stream::given(gone[1])},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is a file, so the program can do without standard input.
        Cli cli({"--folder", folder(), kCases + "/readme/script.txt"}, Stream::closed(), c.out);
        const std::optional<int> status = cli.finish();
        EXPECT_EQ(exitDescription(status), exitStatus(1));
        // Searching backwards from position 0 can match only there, so 0 means that the error
        // output begins with this text.
        EXPECT_EQ(cli.err.rfind("trelvane-cli: cannot write the output: ", 0), 0u) << cli.err;
    }
    ::close(full);
    ::close(gone[1]);
}

TEST_F(CliProcessTest, ScriptThatCannotBeReadEndsWithStatusOneAndRunsNothing) {
    struct Case {
        const char* name;
        std::string script;
        Stream in;
    };
    // The failures come at different steps: a folder can be opened but not read, /proc/self/mem
    // opens but has nothing mapped at its start, none.txt does not exist, and "-" meets a closed
    // descriptor 0.
    const Case cases[] = {
        {"a folder", folder(), Stream::closed()},
        {"a read error", "/proc/self/mem", Stream::closed()},
        {"no such file", folder() + "/none.txt", Stream::closed()},
        {"standard input closed", "-", Stream::closed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cli cli({"--folder", folder(), c.script}, c.in, Stream::pipe());
        const std::optional<int> status = cli.finish();
        EXPECT_EQ(exitDescription(status), exitStatus(1));
        EXPECT_EQ(cli.err.rfind("trelvane-cli: cannot read the script ", 0), 0u) << cli.err;
        // Empty output shows that no part of a script ran before the error.
        EXPECT_EQ(cli.out, "");
    }
}

// Gear 3 is held when the signal comes while the program waits for its next line: each
// line was printed as it happened, and closing the window releases the keys. The neutral
// key went up when the stick left neutral.
TEST_F(CliProcessTest, StopSignalsCloseTheWindowAndReleaseTheKeys) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        Cli cli({"--folder", folder()}, Stream::pipe(), Stream::pipe());
        // The input stays open after these lines, so the program waits for more and only the
        // signal ends it.
        cli.write("stick 32767 32767\nstick 32767 20000\nstick 30000 2000\n");
        const std::string gearDown = "key vk=0x0000 scan=0x002E flags=8\n";
        // Waiting for this line makes sure that the key is down before the signal goes out. It is
        // an ASSERT because the substr() below needs the line to be there.
        ASSERT_TRUE(cli.read(gearDown)) << cli.out;
        cli.signal(number);
        const std::optional<int> status = cli.finish();
        // The program has to die by the signal itself after its clean-up, not exit with a status,
        // so that its parent can see why it stopped.
        EXPECT_EQ(exitDescription(status), "ended by signal " + std::to_string(number));
        // The rest of the output has to be exactly one line, the same key with flags 10 in place
        // of 8: a second release or a missing one fails.
        EXPECT_EQ(cli.out.substr(cli.out.find(gearDown) + gearDown.size()),
                  "key vk=0x0000 scan=0x002E flags=10\n");
        EXPECT_EQ(cli.err, "");
    }
}

// --help and --version answer on standard output, as any program does, and run nothing; a
// wrong option gets the usage on standard error.
TEST_F(CliProcessTest, HelpAndVersionPrintOnStandardOutput) {
    const std::string usage = "usage: trelvane-cli [--folder DIR] [SCRIPT]\n";
    const std::string version = "trelvane-cli " TRELVANE_VERSION " (Trelvane beta1)\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Stream out;
        int status;
        std::string outStart;
        std::string errStart;
    };
    // Help wins over a script: none.txt does not exist, and the status is still 0. Help that
    // cannot be written gives 1, and a wrong option 2.
    const Case cases[] = {
        {"--help", {"--help"}, Stream::pipe(), 0, usage, ""},
        {"-h after a script",
         {"--folder", folder(), "none.txt", "-h"},
         Stream::pipe(),
         0,
         usage,
         ""},
        {"--version", {"--version"}, Stream::pipe(), 0, version, ""},
        {"--help, standard output closed",
         {"--help"},
         Stream::closed(),
         1,
         "",
         "trelvane-cli: cannot write the output: "},
        {"an unknown option", {"--verbose"}, Stream::pipe(), 2, "", usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cli cli(c.args, Stream::closed(), c.out);
        const std::optional<int> status = cli.finish();
        EXPECT_EQ(exitDescription(status), exitStatus(c.status));
        // Only the beginnings are compared, and an empty expected text matches anything, so the
        // checks below add what has to hold for the whole output.
        EXPECT_EQ(cli.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(cli.err.substr(0, c.errStart.size()), c.errStart);
        // The usage has to go on past its first line, down to the option list and the Chinese
        // text.
        if (c.outStart == usage) {
            EXPECT_NE(cli.out.find("  --version     the program's version\n"), std::string::npos);
            EXPECT_NE(cli.out.find("用法：trelvane-cli"), std::string::npos);
        }
        if (c.outStart == version) {
            EXPECT_EQ(cli.out, version);
        }
        if (c.status == 0) {
            EXPECT_EQ(cli.err, "");
        }
    }
}

// A FIFO named default.cfg is reported like any file that cannot be read; start-up goes on.
TEST_F(CliProcessTest, FifoNamedDefaultCfgDoesNotHoldUpStartUp) {
    // mkfifo fails on a name that exists, so a default.cfg that came with the copied folder has to
    // go first.
    fs::remove(folder() + "/default.cfg");
    ASSERT_EQ(::mkfifo((folder() + "/default.cfg").c_str(), 0644), 0);
    // /dev/null is an empty script, so the program ends once start-up is done.
    Cli cli({"--folder", folder(), "/dev/null"}, Stream::closed(), Stream::pipe());
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here. A
    // program that waited would run into kPatience, and the status would read "did not end".
    const std::optional<int> status = cli.finish();
    EXPECT_EQ(exitDescription(status), exitStatus(0));
    const std::string path = folder() + "/default.cfg";
    // The text ends in a backslash and the letter r, not a carriage return: the program prints
    // line breaks escaped, which keeps each message on one line.
    EXPECT_NE(cli.out.find("message buttons=OK default=OK answer=OK text=Cannot read the file " +
                           path + ": It is not a regular file. Nothing was changed.\\r"),
              std::string::npos)
        << cli.out;
}

} // namespace
} // namespace trelvane
