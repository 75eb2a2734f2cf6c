// The program's window under an X server, wired as the program wires it (SDL's reader,
// XTest key output flushed after each tick and before the event loop sleeps) and ticking
// on its own 1 ms timer: SDL's virtual joystick, attached in this process, moves from
// neutral through the gap into gear 3 and back, and the gear key (key 7, X key code 16)
// goes down and up at a focused window of the test. Runs under with-xvfb.sh.
#include "platform/linux/LinuxKeyInjector.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/XTestKeyInjector.h"
#include "platform/std/SleepWaiter.h"
#include "platform/std/StdFileAccess.h"
#include "ui/Form2.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/QtDesktop.h"
#include "ui/qt/QtDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include "tests/linux/FocusedWindow.h"

#ifndef TRELVANE_TEST_DATA_DIR
#define TRELVANE_TEST_DATA_DIR "tests/data"
#endif

namespace trelvane {
namespace {

// Gear 3's default scan code 8 is the key 7: Linux KEY_7 (8), X key code 16.
constexpr unsigned kGear3 = 16;

struct Place {
    int x, y;
};
constexpr Place kNeutral{32767, 32767};
constexpr Place kGap{32767, 20000};
constexpr Place kGear3Place{30000, 2000};

std::string readData(const char* name) {
    QFile f(QStringLiteral(TRELVANE_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

void writeFile(const QString& path, const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(text.data(), static_cast<qint64>(text.size())),
              static_cast<qint64>(text.size()));
}

class RealWindowShiftingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(reader.isAvailable()) << reader.failure();
        ASSERT_TRUE(keys.isAvailable()) << keys.failure();
        stickIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
        ASSERT_GE(stickIndex, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(stickIndex);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        move(kNeutral);
    }

    // The program's folder holds the key file and the profile of tests/data, the profile
    // naming the virtual stick and the press mode given (1 hold, 0 tap); the window starts
    // on it as the program starts, and then a window of the test takes the focus.
    void start(int pressAndHold) {
        ASSERT_TRUE(folder.isValid());
        std::string profile = readData("default.cfg");
        ASSERT_FALSE(profile.empty()) << "tests/data/default.cfg";
        ASSERT_NO_FATAL_FAILURE(
            replaceOnce(profile, "DEVID=0", "DEVID=" + std::to_string(stickIndex)));
        ASSERT_NO_FATAL_FAILURE(
            replaceOnce(profile, "PRSHD=1", "PRSHD=" + std::to_string(pressAndHold)));
        ASSERT_NO_FATAL_FAILURE(writeFile(folder.filePath(QStringLiteral("default.cfg")), profile));
        ASSERT_NO_FATAL_FAILURE(
            writeFile(folder.filePath(QStringLiteral("key.cfg")), readData("key.cfg")));

        form = std::make_unique<Form2>(
            Form2Services{reader, keys, waiter, dialogs, files, desktop,
                          QDir(folder.path()).absolutePath().toStdString()});
        window = std::make_unique<MainWindow>(*form);
        form->load();
        ASSERT_FALSE(form->isClosed());
        dialogs.setParent(window.get());
        window->syncView();
        window->show();
        ASSERT_TRUE(window->startTicking()) << "Timer1 fell back to a QTimer";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(200);

        focused = std::make_unique<FocusedWindow>();
        ASSERT_TRUE(focused->ok());
        QTest::qWait(20);
        ASSERT_TRUE(keysWithin(1, 50).empty()) << "a key before the stick moved";
    }

    void TearDown() override {
        focused.reset();
        if (window) {
            if (!form->isClosed()) {
                window->close();
            }
            QTest::qWait(20);
            window.reset();
        }
        form.reset();
        if (stick != nullptr) {
            SDL_JoystickClose(stick);
            SDL_JoystickDetachVirtual(stickIndex);
        }
    }

    // Moves the stick to a place on the 0 to 65535 scale.
    void move(Place p) {
        SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(p.x - 32768));
        SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(p.y - 32768));
    }
    // Moves the stick and lets the window's own timer read it a few times.
    void moveAndTick(Place p) {
        move(p);
        const auto from = window->tickCount();
        QDeadlineTimer deadline(3000);
        while (window->tickCount() < from + 5 && !deadline.hasExpired()) {
            QTest::qWait(1);
        }
        ASSERT_GE(window->tickCount(), from + 5) << "the window's timer stopped";
    }
    // The key events at the focused window, the event loop running, until `count` have
    // come or the time is up.
    std::vector<XKey> keysWithin(std::size_t count, int milliseconds) {
        std::vector<XKey> out;
        QDeadlineTimer deadline(milliseconds);
        while (out.size() < count) {
            const auto more = focused->keys(count - out.size(), 0);
            out.insert(out.end(), more.begin(), more.end());
            if (out.size() >= count || deadline.hasExpired()) {
                break;
            }
            QTest::qWait(1);
        }
        return out;
    }
    // A picture of the window, to look at, when the build gives a folder for it.
    void screenshot(const char* name) {
        const char* dir = std::getenv("TRELVANE_SCREENSHOT_DIR");
        if (dir != nullptr && *dir != '\0') {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                                QLatin1String(name) + QStringLiteral(".png"));
        }
    }

    SdlStickReader reader;
    XTestKeyInjector keys;
    SleepWaiter waiter;
    QtDialogs dialogs;
    StdFileAccess files;
    QtDesktop desktop;
    QTemporaryDir folder;
    std::unique_ptr<Form2> form;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FocusedWindow> focused;
    int stickIndex = -1;
    SDL_Joystick* stick = nullptr;
};

struct ShiftCase {
    const char* name;
    int pressAndHold;
    std::vector<XKey> intoGear;
    std::vector<XKey> backInNeutral;
};

class RealWindowShiftCases : public RealWindowShiftingTest,
                             public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(RealWindowShiftCases, GearKeyFollowsTheStickThroughTheGapAndBack) {
    const ShiftCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.pressAndHold));

    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    EXPECT_TRUE(keysWithin(1, 50).empty()) << "a key in the gap";
    move(kGear3Place);
    EXPECT_EQ(keysWithin(c.intoGear.size(), 3000), c.intoGear);
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGear3Place));
    EXPECT_EQ(form->tickCycle().readout().rfind("X:  30000\rY:  2000", 0), 0u);
    // Resting in the gear sends nothing more.
    EXPECT_TRUE(keysWithin(1, 100).empty());
    screenshot(c.pressAndHold == 1 ? "real-window-hold-in-gear-3" : "real-window-tap-in-gear-3");

    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    EXPECT_TRUE(keysWithin(1, 50).empty()) << "the gap on the way back changes nothing";
    move(kNeutral);
    EXPECT_EQ(keysWithin(c.backInNeutral.size(), 3000), c.backInNeutral);
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kNeutral));
    EXPECT_TRUE(keysWithin(1, 100).empty()) << "a key after the way back";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RealWindowShiftCases,
    ::testing::Values(ShiftCase{"PressAndHold", 1, {{true, kGear3}}, {{false, kGear3}}},
                      ShiftCase{"PressThenRelease", 0, {{true, kGear3}, {false, kGear3}}, {}}),
    [](const ::testing::TestParamInfo<ShiftCase>& p) { return std::string(p.param.name); });

TEST_F(RealWindowShiftingTest, ClosingTheWindowInGearReleasesTheKey) {
    ASSERT_NO_FATAL_FAILURE(start(1));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    move(kGear3Place);
    ASSERT_EQ(keysWithin(1, 3000), (std::vector<XKey>{{true, kGear3}}));
    window->close();
    EXPECT_EQ(keysWithin(1, 3000), (std::vector<XKey>{{false, kGear3}}));
    EXPECT_FALSE(window->tickTimer().isActive());
}

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
