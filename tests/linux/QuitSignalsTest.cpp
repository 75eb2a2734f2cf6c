#include "platform/linux/QuitSignals.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

namespace trelvane {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

void customHandler(int) {}

TEST(QuitSignalsTest, EachSignalMakesTheDescriptorReadable) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        QuitSignals quit;
        ASSERT_GE(quit.fd(), 0);
        EXPECT_FALSE(readable(quit.fd()));
        EXPECT_EQ(quit.take(), 0);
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
    struct sigaction saved {};
    sigaction(SIGTERM, &custom, &saved);
    { QuitSignals quit; }
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &customHandler);
    sigaction(SIGTERM, &saved, nullptr);
}

TEST(QuitSignalsTest, ASecondSignalEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitSignals quit;
            std::raise(SIGTERM);
            if (quit.take() == SIGTERM) {
                std::raise(SIGTERM);
            }
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace trelvane
