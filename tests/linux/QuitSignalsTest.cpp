/*
 * Checks that QuitSignals turns a quit signal into a readable descriptor, that take() returns the
 * signal and empties the descriptor, and that destroying the object puts the earlier handlers
 * back. Signal handling belongs to the whole process, so tests that install their own handling
 * restore it, and those whose signal may kill run in a child process.
 */
#include "platform/linux/QuitSignals.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

namespace trelvane {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 only asks for the present state and never waits.
    return poll(&p, 1, 0) == 1;
}

void customHandler(int) {}

struct sigaction disposition(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now;
}

TEST(QuitSignalsTest, EachSignalMakesTheDescriptorReadable) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        // A new object for each signal, since a second signal to the same one can end the process,
        // as the last test shows.
        QuitSignals quit;
        ASSERT_GE(quit.fd(), 0);
        EXPECT_FALSE(readable(quit.fd()));
        EXPECT_EQ(quit.take(), 0);
        // raise() returns only after the handler has run, so the checks need no wait.
        std::raise(signal);
        EXPECT_TRUE(readable(quit.fd()));
        EXPECT_EQ(quit.take(), signal);
        EXPECT_FALSE(readable(quit.fd()));
    }
}

TEST(QuitSignalsTest, TheHandlersBeforeComeBack) {
    struct sigaction custom {};
    custom.sa_handler = customHandler;
    sigemptyset(&custom.sa_mask);
    // SIGPIPE is no quit signal, but QuitSignals changes its handling too and must also restore
    // it.
    for (int signal : {SIGTERM, SIGPIPE}) {
        SCOPED_TRACE(signal);
        struct sigaction saved {};
        sigaction(signal, &custom, &saved);
        {
            QuitSignals quit;
            EXPECT_NE(disposition(signal).sa_handler, &customHandler);
        }
        EXPECT_EQ(disposition(signal).sa_handler, &customHandler);
        sigaction(signal, &saved, nullptr);
    }
}

// `nohup` and a shell's background jobs leave signals ignored: they stay so.
TEST(QuitSignalsTest, ASignalIgnoredAtStartStaysIgnored) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        const auto saved = std::signal(signal, SIG_IGN);
        {
            QuitSignals quit;
            EXPECT_EQ(disposition(signal).sa_handler, SIG_IGN);
            std::raise(signal);
            EXPECT_FALSE(readable(quit.fd()));
        }
        EXPECT_EQ(disposition(signal).sa_handler, SIG_IGN);
        std::signal(signal, saved);
    }
}

TEST(QuitSignalsTest, SigpipeIsIgnored) {
    // Were SIGPIPE not ignored, it would kill the child, which then could not exit with code 0.
    EXPECT_EXIT(
        {
            QuitSignals quit;
            std::raise(SIGPIPE);
            std::_Exit(quit.take() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QuitSignalsTest, ASecondSignalEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitSignals quit;
            std::raise(SIGTERM);
            if (quit.take() == SIGTERM) {
                // Reached only once the first SIGTERM has been taken. If the child survives this
                // one, it exits with 0 and the expected death by SIGTERM is missing.
                std::raise(SIGTERM);
            }
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace trelvane
