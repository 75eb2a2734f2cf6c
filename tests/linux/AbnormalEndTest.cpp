#include "platform/linux/AbnormalEnd.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace trelvane {
namespace {

int g_report = -1;

// The release of the test: says on the pipe that it ran, and whether the backends were in
// their abnormal-end mode then.
void release(void*) {
    const char byte = endingAbnormally() ? 'a' : 'n';
    [[maybe_unused]] const ssize_t n = ::write(g_report, &byte, 1);
}

void writeToAReadOnlyPage() {
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
}

void (*volatile g_thrower)() = [] { throw std::runtime_error("uncaught"); };

void throwUncaught() noexcept {
    // Through a function that may not throw (GoogleTest catches what reaches it): no handler
    // takes the exception, and std::terminate ends the program.
    g_thrower();
}

struct End {
    const char* name;
    void (*end)();
    int signal;   // the signal that ends the program, or 0
    int exitCode; // without a signal
    std::string released;
    friend std::ostream& operator<<(std::ostream& os, const End& e) { return os << e.name; }
};

// Runs `end` in a child process with the release installed; what ended it and what the
// release said.
void runChild(void (*end)(), bool uninstallFirst, int& status, std::string& released) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        g_report = fds[1];
        {
            const AbnormalEndRelease guard(release, nullptr);
            if (!uninstallFirst) {
                end();
            }
        }
        end();
        std::_Exit(0);
    }
    ::close(fds[1]);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    released.clear();
    char buffer[16];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        released.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
}

class AbnormalEndCases : public ::testing::TestWithParam<End> {};

TEST_P(AbnormalEndCases, ReleasesOnceThenEndsAsBefore) {
    const End& c = GetParam();
    int status = 0;
    std::string released;
    ASSERT_NO_FATAL_FAILURE(runChild(c.end, false, status, released));
    if (c.signal != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    EXPECT_EQ(released, c.released);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, AbnormalEndCases,
    ::testing::Values(End{"Sigsegv", [] { std::raise(SIGSEGV); }, SIGSEGV, 0, "a"},
                      End{"SigsegvOfARealFault", writeToAReadOnlyPage, SIGSEGV, 0, "a"},
                      End{"Sigabrt", [] { std::raise(SIGABRT); }, SIGABRT, 0, "a"},
                      End{"Abort", [] { std::abort(); }, SIGABRT, 0, "a"},
                      End{"Terminate", throwUncaught, SIGABRT, 0, "a"},
                      End{"Sigbus", [] { std::raise(SIGBUS); }, SIGBUS, 0, "a"},
                      End{"Sigfpe", [] { std::raise(SIGFPE); }, SIGFPE, 0, "a"},
                      // What Qt does when its X connection breaks.
                      End{"ExitFromTheEventLoop", [] { std::exit(1); }, 0, 1, "a"}),
    [](const ::testing::TestParamInfo<End>& p) { return std::string(p.param.name); });

TEST(AbnormalEndTest, OnceUninstalledAnEndReleasesNothing) {
    for (void (*end)() : {+[] { std::exit(3); }, +[] { std::raise(SIGABRT); }}) {
        int status = 0;
        std::string released;
        ASSERT_NO_FATAL_FAILURE(runChild(end, true, status, released));
        EXPECT_EQ(released, "");
    }
}

TEST(AbnormalEndTest, ASignalIgnoredAtStartStaysIgnored) {
    int status = 0;
    std::string released;
    ASSERT_NO_FATAL_FAILURE(runChild(
        [] {
            std::signal(SIGFPE, SIG_IGN);
            const AbnormalEndRelease inner(release, nullptr);
            std::raise(SIGFPE);
            std::_Exit(7);
        },
        false, status, released));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(released, "");
}

} // namespace
} // namespace trelvane
