// The stop signals with a real process: each is noted for the event loop, stop() stops the
// process as the signal would have and returns once it goes on, a second signal the loop has
// not answered yet stops it at once, and a signal ignored at start stays ignored.
#include "platform/linux/StopSignals.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace trelvane {
namespace {

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

struct sigaction disposition(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now;
}

void customHandler(int) {}

TEST(StopSignalsTest, EachSignalMakesTheDescriptorReadable) {
    for (int signal : kStopSignals) {
        SCOPED_TRACE(signal);
        StopSignals stop;
        ASSERT_GE(stop.fd(), 0);
        EXPECT_FALSE(readable(stop.fd()));
        EXPECT_EQ(stop.take(), 0);
        std::raise(signal);
        EXPECT_TRUE(readable(stop.fd()));
        EXPECT_EQ(stop.take(), signal);
        EXPECT_FALSE(readable(stop.fd()));
        // Taken, the handler is there for the next one.
        std::raise(signal);
        EXPECT_EQ(stop.take(), signal);
    }
}

TEST(StopSignalsTest, ASigcontAfterItAnswersIt) {
    StopSignals stop;
    std::raise(SIGTSTP);
    std::raise(SIGCONT);
    EXPECT_TRUE(readable(stop.fd()));
    EXPECT_EQ(stop.take(), 0);
    std::raise(SIGCONT);
    std::raise(SIGTTOU);
    EXPECT_EQ(stop.take(), SIGTTOU);
}

TEST(StopSignalsTest, TheHandlersBeforeComeBack) {
    struct sigaction custom {};
    custom.sa_handler = customHandler;
    sigemptyset(&custom.sa_mask);
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) {
        SCOPED_TRACE(signal);
        struct sigaction saved {};
        sigaction(signal, &custom, &saved);
        {
            StopSignals stop;
            EXPECT_NE(disposition(signal).sa_handler, &customHandler);
        }
        EXPECT_EQ(disposition(signal).sa_handler, &customHandler);
        sigaction(signal, &saved, nullptr);
    }
}

// A shell's background jobs without job control, and nohup-like starters, may leave them
// ignored: they stay so.
TEST(StopSignalsTest, ASignalIgnoredAtStartStaysIgnored) {
    for (int signal : kStopSignals) {
        SCOPED_TRACE(signal);
        const auto saved = std::signal(signal, SIG_IGN);
        {
            StopSignals stop;
            EXPECT_EQ(disposition(signal).sa_handler, SIG_IGN);
            std::raise(signal);
            EXPECT_FALSE(readable(stop.fd()));
            stop.stop(signal); // nothing to stop with: it returns at once
            EXPECT_EQ(disposition(signal).sa_handler, SIG_IGN);
        }
        EXPECT_EQ(disposition(signal).sa_handler, SIG_IGN);
        std::signal(signal, saved);
    }
}

// How a child that takes stop signals was stopped, and how it ended after SIGCONT.
struct StoppedChild {
    int stoppedBy = 0; // the signal that stopped it, 0 when it did not stop
    int exitStatus = -1;
};

// Runs `body` in a child of its own process group, as a shell runs a job (the kernel does not
// stop a process group that no shell could continue); continues it once stopped.
template <typename Body> StoppedChild runStopped(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        std::_Exit(body());
    }
    StoppedChild result;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, WUNTRACED) != pid) {
        return result;
    }
    if (WIFSTOPPED(status)) {
        result.stoppedBy = WSTOPSIG(status);
        ::kill(pid, SIGCONT);
        ::waitpid(pid, &status, 0);
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

TEST(StopSignalsTest, StopStopsTheProcessUntilSigcont) {
    for (int signal : kStopSignals) {
        SCOPED_TRACE(signal);
        const StoppedChild child = runStopped([signal] {
            StopSignals stop;
            std::raise(signal);
            if (stop.take() != signal) {
                return 2;
            }
            stop.stop(signal);
            // Gone on: the SIGCONT is noted and answers nothing; the handler is back.
            const bool answered = stop.take() == 0;
            std::raise(signal);
            return answered && stop.take() == signal ? 0 : 3;
        });
        EXPECT_EQ(child.stoppedBy, signal);
        EXPECT_EQ(child.exitStatus, 0);
    }
}

// The loop cannot answer while the program writes to its terminal from the background (each
// restart of the write raises SIGTTOU again): the second signal stops it by default.
TEST(StopSignalsTest, ASecondSignalBeforeTheLoopAnswersStopsAtOnce) {
    const StoppedChild child = runStopped([] {
        StopSignals stop;
        std::raise(SIGTTOU);
        std::raise(SIGTTOU);
        // Continued after the default stop: nothing is left to answer.
        return stop.take() == 0 ? 0 : 2;
    });
    EXPECT_EQ(child.stoppedBy, SIGTTOU);
    EXPECT_EQ(child.exitStatus, 0);
}

} // namespace
} // namespace trelvane
