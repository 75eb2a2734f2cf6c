// The program's window under an X server, wired as the program wires it (SDL's reader,
// XTest key output flushed after each tick and before the event loop sleeps) and ticking
// on its own 1 ms timer: SDL's virtual joystick, attached in this process, moves from
// neutral through the gap into gear 3 and back, and the gear key (key 7, X key code 16)
// goes down and up at a focused window of the test; with the program's own window and its
// device-id field focused, the keys go out and the field takes none of them. Runs under
// with-xvfb.sh.
#include "app/trelvane/KeyOutputTroubles.h"
#include "app/trelvane/OwnKeyEventSources.h"
#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/SdlStickReader.h"
#include "platform/linux/TimerFdTickSource.h"
#include "platform/linux/XTestKeyInjector.h"
#include "platform/std/SleepWaiter.h"
#include "platform/std/StdFileAccess.h"
#include "ui/Form2.h"
#include "ui/KeyOutputTexts.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/QtDesktop.h"
#include "ui/qt/QtDialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trelvane {
namespace {

// Whether the event is a key event of the window system, and which: before Xlib, whose
// KeyPress and KeyRelease are macros.
bool nativeKeyOf(const QEvent& event, bool& press, std::uint32_t& keycode) {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) {
        return false;
    }
    press = event.type() == QEvent::KeyPress;
    keycode = static_cast<const QKeyEvent&>(event).nativeScanCode();
    return keycode != 0;
}

} // namespace
} // namespace trelvane

// Xlib last: its macros (None, Bool, Status) would replace names in the headers above.
#include "tests/linux/FocusedWindow.h"

#include <X11/extensions/XTest.h>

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

// The key output as Form2 sees it, noting each event that went out.
class NotingInjector final : public KeyInjector {
public:
    explicit NotingInjector(KeyInjector& inner) : m_inner(inner) {}
    bool isAvailable() const override { return m_inner.isAvailable(); }
    bool sendInput(const KeyboardInput& input) override {
        const bool sent = m_inner.sendInput(input);
        if (sent) {
            events.push_back(input);
        }
        return sent;
    }
    void flush() override { m_inner.flush(); }
    std::vector<KeyboardInput> events;

private:
    KeyInjector& m_inner;
};

KeyboardInput scanKey(std::uint16_t code, bool down) {
    KeyboardInput in;
    in.wScan = code;
    in.dwFlags = keyevent::ScanCode | (down ? 0 : keyevent::KeyUp);
    return in;
}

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

// Keys typed at the X server as a keyboard does, on a connection of the test.
void typeAtTheServer(std::initializer_list<unsigned> keycodes) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (unsigned keycode : keycodes) {
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// Gives the keyboard focus to a window, as a window manager does.
void focusAtTheServer(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// A key that the user holds down at the X server for as long as it lives.
class KeyHeldAtTheServer {
public:
    explicit KeyHeldAtTheServer(unsigned keycode)
        : m_display(XOpenDisplay(nullptr)), m_keycode(keycode) {
        if (m_display != nullptr) {
            XTestFakeKeyEvent(m_display, m_keycode, True, CurrentTime);
            XSync(m_display, False);
        }
    }
    ~KeyHeldAtTheServer() { release(); }
    void release() {
        if (m_display != nullptr) {
            XTestFakeKeyEvent(m_display, m_keycode, False, CurrentTime);
            XCloseDisplay(m_display);
            m_display = nullptr;
        }
    }
    KeyHeldAtTheServer(const KeyHeldAtTheServer&) = delete;
    KeyHeldAtTheServer& operator=(const KeyHeldAtTheServer&) = delete;

private:
    Display* m_display;
    unsigned m_keycode;
};

// The key events that reach a window of the program, as the window system delivers them,
// whether or not the program then keeps them from its controls.
class KeysAtTheWindows final : public QObject {
public:
    KeysAtTheWindows() { QCoreApplication::instance()->installEventFilter(this); }
    ~KeysAtTheWindows() override { QCoreApplication::instance()->removeEventFilter(this); }
    KeysAtTheWindows(const KeysAtTheWindows&) = delete;
    KeysAtTheWindows& operator=(const KeysAtTheWindows&) = delete;

    bool came(XKey key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
    std::vector<XKey> keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        bool press = false;
        std::uint32_t keycode = 0;
        if (watched->isWindowType() && nativeKeyOf(*event, press, keycode)) {
            keys.push_back({press, keycode});
        }
        return false;
    }
};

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
    // on it as the program starts, and then a window of the test takes the focus unless
    // the window is to keep it.
    void start(int pressAndHold, bool testWindowFocused = true, const std::string& keyFile = {}) {
        ASSERT_TRUE(folder.isValid());
        std::string profile = readData("default.cfg");
        ASSERT_FALSE(profile.empty()) << "tests/data/default.cfg";
        ASSERT_NO_FATAL_FAILURE(
            replaceOnce(profile, "DEVID=0", "DEVID=" + std::to_string(stickIndex)));
        ASSERT_NO_FATAL_FAILURE(
            replaceOnce(profile, "PRSHD=1", "PRSHD=" + std::to_string(pressAndHold)));
        ASSERT_NO_FATAL_FAILURE(writeFile(folder.filePath(QStringLiteral("default.cfg")), profile));
        ASSERT_NO_FATAL_FAILURE(writeFile(folder.filePath(QStringLiteral("key.cfg")),
                                          keyFile.empty() ? readData("key.cfg") : keyFile));

        form = std::make_unique<Form2>(
            Form2Services{reader, noting, waiter, dialogs, files, desktop,
                          QDir(folder.path()).absolutePath().toStdString()});
        qt::ShellOptions options;
        options.ticks = &clock;
        window = std::make_unique<qt::MainWindow>(*form, options);
        ownKeyEventSources =
            std::make_unique<OwnKeyEventSources>(form->keyOutput(), &keys, *window, serversWord);
        troublesShown = std::make_unique<KeyOutputTroubles::Attachment>(troubles, *form);
        form->load();
        ASSERT_FALSE(form->isClosed());
        dialogs.setParent(window.get());
        window->syncView();
        window->show();
        ASSERT_TRUE(window->startTicking()) << "Timer1 fell back to a QTimer";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(200);
        if (!testWindowFocused) {
            // No window manager: the window takes the focus itself.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            return;
        }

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
            ownKeyEventSources.reset();
            window.reset();
            troublesShown.reset();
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

    QLineEdit* field() const { return static_cast<QLineEdit*>(window->widgetOf(ControlId::Text1)); }

    // The program's own window has the focus, its device-id field too, and the stick has
    // engaged gear 3 in press-and-hold mode: the key is down and its press came back to the
    // window.
    void engageGear3WithTheFieldFocused() {
        ASSERT_NO_FATAL_FAILURE(start(1, false));
        QTest::mouseClick(field(), Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), field());
        ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
        const std::uint64_t before = ownKeyEventSources->gate().dropped();
        move(kGear3Place);
        ASSERT_EQ(ownKeyEventSources->tellsSources(), serversWord);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ownKeyEventSources->gate().dropped() > before; }, 3000))
            << "the key's press did not come back to the window";
        ASSERT_EQ(noting.events, (std::vector<KeyboardInput>{scanKey(8, true)}));
    }
    // Waits until every key event sent or typed so far has reached the window: the server
    // handles a Shift typed now after them.
    void waitForKeysSentToComeBack() {
        const KeysAtTheWindows seen;
        typeAtTheServer({50});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return seen.came({false, 50});
            },
            3000))
            << "a key typed at the server did not reach the window";
    }
    // Types gear 3's key, 7, into the field with the whole text selected, as the user would;
    // false when the field did not take it.
    bool typeSevenIntoTheField() {
        if (QApplication::focusWidget() != field()) {
            QTest::mouseClick(field(), Qt::LeftButton);
        }
        field()->selectAll();
        typeAtTheServer({kGear3});
        return QTest::qWaitFor([&] { return form->shifter().settings().DeviceId == 7; }, 3000);
    }

    // The text of the message box that the user opens with `open`, which is then closed.
    template <typename Open> std::string boxOpenedBy(Open open) {
        std::string text;
        QTimer::singleShot(100, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                text = box->text().toStdString();
                box->button(QMessageBox::Ok)->click();
            }
        });
        open();
        return text;
    }

    KeyOutputTroubles troubles;
    SdlStickReader reader;
    XTestKeyInjector keys{{}, troubles.sink()};
    NotingInjector noting{keys};
    SleepWaiter waiter;
    qt::QtDialogs dialogs;
    StdFileAccess files;
    qt::QtDesktop desktop;
    QTemporaryDir folder;
    TimerFdTickSource clock;
    std::unique_ptr<Form2> form;
    std::unique_ptr<qt::MainWindow> window;
    std::unique_ptr<OwnKeyEventSources> ownKeyEventSources;
    std::unique_ptr<KeyOutputTroubles::Attachment> troublesShown;
    std::unique_ptr<FocusedWindow> focused;
    int stickIndex = -1;
    SDL_Joystick* stick = nullptr;
    // Whether the program's own keys are told by the X server's word, or by their echoes.
    bool serversWord = true;
};

struct ShiftCase {
    const char* name;
    int pressAndHold;
    std::vector<XKey> intoGear;
    std::vector<XKey> backInNeutral;
    friend std::ostream& operator<<(std::ostream& os, const ShiftCase& c) { return os << c.name; }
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

TEST_F(RealWindowShiftingTest, TheWindowOpensWithTheFocusOnTheControlAfterTheField) {
    ASSERT_NO_FATAL_FAILURE(start(1, false));
    EXPECT_EQ(QApplication::focusWidget(), window->widgetOf(ControlId::Option1));
}

TEST_F(RealWindowShiftingTest, AnIdTypedIntoTheFieldMovesTheFocusOn) {
    ASSERT_NO_FATAL_FAILURE(start(1, false));
    QTest::mouseClick(field(), Qt::LeftButton);
    field()->selectAll();
    ASSERT_EQ(QApplication::focusWidget(), field());
    const int id = stickIndex + 5;
    ASSERT_LT(id, 10);
    // The digit keys 1 to 9 are X key codes 10 to 18.
    typeAtTheServer({static_cast<unsigned>(9 + id)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->shifter().settings().DeviceId == id; }, 3000))
        << "the typed id did not reach the field";
    EXPECT_EQ(field()->text().toStdString(), std::to_string(id));
    EXPECT_EQ(QApplication::focusWidget(), window->widgetOf(ControlId::Option1));
}

// With the program's own window and its device-id field focused, as when a user watches the
// window while trying the stick: the gear key goes out, comes back through the X server to
// the window, and the field takes none of it, nor of its auto-repeat.
class OwnWindowFocusedCases : public RealWindowShiftingTest,
                              public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(OwnWindowFocusedCases, TheFieldTakesNoneOfTheKeysSent) {
    const ShiftCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(c.pressAndHold, false));
    QTest::mouseClick(field(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), field());
    const QString text = field()->text();
    ASSERT_EQ(text.toStdString(), std::to_string(stickIndex));

    noting.events.clear();
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    move(kGear3Place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noting.events.empty(); }, 3000)) << "no key went out";
    // Long enough for the server to repeat a key held down.
    QTest::qWait(1000);
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    move(kNeutral);
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kNeutral));
    QTest::qWait(200);

    // Gear 3's key, scan code 8, down and up.
    EXPECT_EQ(noting.events, (std::vector<KeyboardInput>{scanKey(8, true), scanKey(8, false)}));
    EXPECT_GE(ownKeyEventSources->gate().dropped(), 2u)
        << "the keys did not come back to the window";
    EXPECT_EQ(field()->text(), text);
    EXPECT_EQ(form->shifter().settings().DeviceId, stickIndex);
    EXPECT_EQ(QApplication::focusWidget(), field());
}

// The keys the user types and those the program sends, told apart by the X server's word on
// where each came from, and by the echoes of the program's key output as where the window
// system cannot tell (under Wayland).
struct Regime {
    const char* name;
    bool serversWord;
    friend std::ostream& operator<<(std::ostream& os, const Regime& r) { return os << r.name; }
};

class OwnKeyEventSourcesCases : public RealWindowShiftingTest,
                                public ::testing::WithParamInterface<Regime> {};

// Gear 3 engaged while the window has the focus; the user goes to the game, shifts to neutral
// there and comes back: the 7 then typed into the field is the user's.
TEST_P(OwnKeyEventSourcesCases, AKeyTypedAfterTheGearWasLeftInAnotherWindowReachesTheField) {
    serversWord = GetParam().serversWord;
    ASSERT_NO_FATAL_FAILURE(engageGear3WithTheFieldFocused());
    focused = std::make_unique<FocusedWindow>();
    ASSERT_TRUE(focused->ok());
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kNeutral));
    ASSERT_TRUE(focused->releaseOf(kGear3)) << "the key did not go up in the game";

    // Back to the program, as a window manager gives the focus to a window clicked on.
    focusAtTheServer(window->winId());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(typeSevenIntoTheField()) << field()->text().toStdString();
}

// Gear 3 engaged and left while the window has the focus; the user goes to the game, holds
// the 7 down there and comes back with it held: its repeats type into the field.
TEST_P(OwnKeyEventSourcesCases, RepeatsOfAKeyHeldWhenComingBackReachTheField) {
    serversWord = GetParam().serversWord;
    ASSERT_NO_FATAL_FAILURE(engageGear3WithTheFieldFocused());
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kNeutral));
    ASSERT_NO_FATAL_FAILURE(waitForKeysSentToComeBack());
    focused = std::make_unique<FocusedWindow>();
    ASSERT_TRUE(focused->ok());
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, 3000));
    KeyHeldAtTheServer seven(kGear3);
    ASSERT_EQ(focused->keys(1), (std::vector<XKey>{{true, kGear3}}));
    field()->selectAll();

    focusAtTheServer(window->winId());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QApplication::focusWidget(), field());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->shifter().settings().DeviceId == 7; }, 3000))
        << field()->text().toStdString();
    // The toolkit, which tells repeats by what follows them, sees the key go up.
    seven.release();
    ASSERT_NO_FATAL_FAILURE(waitForKeysSentToComeBack());
}

// Gear 3 engaged while the window has the focus, and a message box opens: the key goes up
// before it, and its release reaches a window that the box blocks. The user answers the box
// with Enter; the 7 then typed into the field is the user's.
TEST_P(OwnKeyEventSourcesCases, AKeyTypedAfterABoxOpenedInGearReachesTheField) {
    serversWord = GetParam().serversWord;
    ASSERT_NO_FATAL_FAILURE(engageGear3WithTheFieldFocused());
    bool answered = false;
    bool timedOut = false;
    QDeadlineTimer deadline(10000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || answered) {
            return;
        }
        if (deadline.hasExpired()) {
            timedOut = true;
            box->close();
        } else if (box->isActiveWindow()) {
            answered = true;
            typeAtTheServer({36}); // Enter
        }
    });
    poll.start(10);
    // The help of the LFS option.
    QTest::mouseClick(window->widgetOf(ControlId::Command4), Qt::LeftButton);
    poll.stop();
    ASSERT_FALSE(timedOut) << "the box did not close on Enter";
    ASSERT_TRUE(answered);
    ASSERT_EQ(noting.events, (std::vector<KeyboardInput>{scanKey(8, true), scanKey(8, false)}));
    // The window manager gives the focus back to the window.
    focusAtTheServer(window->winId());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The stick back in neutral, and whatever the key output sent back at the window.
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kNeutral));
    ASSERT_FALSE(form->keyOutput().anyKeyHeld());
    ASSERT_NO_FATAL_FAILURE(waitForKeysSentToComeBack());

    EXPECT_TRUE(typeSevenIntoTheField()) << field()->text().toStdString();
}

// In press-and-hold mode with the window focused, the server repeats the key held down (as a
// release and a press, for a window that cannot tell repeats). When the key goes up while
// repeats made before are still on their way to the window, those are the program's too.
TEST_P(OwnKeyEventSourcesCases, RepeatsOnTheirWayWhenTheKeyGoesUpAreThePrograms) {
    serversWord = GetParam().serversWord;
    ASSERT_NO_FATAL_FAILURE(engageGear3WithTheFieldFocused());
    const QString text = field()->text();
    KeysAtTheWindows seen;
    const XKey repeatedRelease{false, kGear3};
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.came(repeatedRelease); }, 5000))
        << "the server did not repeat the key";
    // The window reads nothing for a while, the server repeating on; then ticks run here,
    // before the window has read the repeats, and the key goes up.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::size_t read = seen.keys.size();
    for (const Place place : {kGap, kNeutral}) {
        move(place);
        for (int i = 0; i < 5; ++i) {
            window->tick();
        }
    }
    ASSERT_EQ(noting.events, (std::vector<KeyboardInput>{scanKey(8, true), scanKey(8, false)}));
    ASSERT_NO_FATAL_FAILURE(waitForKeysSentToComeBack());
    EXPECT_EQ(field()->text(), text);
    EXPECT_EQ(form->shifter().settings().DeviceId, stickIndex);
    if (std::count(seen.keys.begin() + static_cast<std::ptrdiff_t>(read), seen.keys.end(),
                   XKey{true, kGear3}) == 0) {
        GTEST_SKIP() << "the server made no repeat while the window read nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Told, OwnKeyEventSourcesCases,
                         ::testing::Values(Regime{"ByTheServersWord", true},
                                           Regime{"ByEchoes", false}),
                         [](const ::testing::TestParamInfo<Regime>& p) {
                             return std::string(p.param.name);
                         });

// The status at the foot of the window, as the program sets it up without /dev/uinput: each
// line fits the window's width, the window grows to hold the new line below the controls it
// shows, and a click on a line opens its whole text.
TEST_F(RealWindowShiftingTest, StatusLinesFitAndOpenTheirDetails) {
    ASSERT_NO_FATAL_FAILURE(start(1, false));
    const int outerHeight = window->frameGeometry().height();
    const DeviceTrouble problem{DeviceTrouble::Kind::NotLoaded, ENOENT, {}};
    window->setBackendStatus(keyOutputStatusLine(KeyOutputFallback::XServer),
                             keyOutputStatus(problem, KeyOutputFallback::XServer));
    const auto& labels = window->statusLabels();
    const QWidget* redraw = window->widgetOf(ControlId::Command3);
    const auto below = [&](const QWidget* w) {
        return w->mapTo(window.get(), QPoint(0, 0)).y() >=
               redraw->mapTo(window.get(), QPoint(0, redraw->height())).y();
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return labels.size() >= 2 && labels[1]->isVisible() &&
                   window->frameGeometry().height() > outerHeight &&
                   std::all_of(labels.begin(), labels.end(), below);
        },
        3000))
        << "the window did not grow to hold the new line below Redraw";
    const std::string stickLine = labels[0]->text().toStdString();
    EXPECT_EQ(stickLine.rfind("Joystick " + std::to_string(stickIndex) + ": ", 0), 0u) << stickLine;
    EXPECT_EQ(labels[1]->text().toStdString(),
              "Keys: X11 only (XTest) — details / 按键：仅限 X11（XTest）— 详情");
    for (const QLabel* label : labels) {
        EXPECT_TRUE(label->isVisible());
        EXPECT_LE(label->sizeHint().width(), window->width()) << label->text().toStdString();
    }

    const std::string details = boxOpenedBy([&] { QTest::mouseClick(labels[1], Qt::LeftButton); });
    EXPECT_EQ(details, keyOutputStatus(problem, KeyOutputFallback::XServer));
    const std::string sticks = boxOpenedBy([&] { QTest::mouseClick(labels[0], Qt::LeftButton); });
    EXPECT_NE(sticks.find("Connected:"), std::string::npos) << sticks;
}

// A gear whose code names no key: the window's status says so, not only standard error.
TEST_F(RealWindowShiftingTest, AKeyOutputTroubleReachesTheStatus) {
    std::string keyFile = readData("key.cfg");
    ASSERT_NO_FATAL_FAILURE(replaceOnce(keyFile, "DXGG3=&H8", "DXGG3=&H5A"));
    ASSERT_NO_FATAL_FAILURE(start(1, true, keyFile));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGap));
    ASSERT_NO_FATAL_FAILURE(moveAndTick(kGear3Place));
    const std::string line = "Not sent: scan code &H5A names no key — details / "
                             "未发送：扫描码&H5A没有对应按键 — 详情";
    const auto& labels = window->statusLabels();
    const auto shown = [&] {
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) {
            return l->isVisible() && l->text().toStdString() == line;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 3000)) << "not in the status";
    QLabel* label = *std::find_if(labels.begin(), labels.end(),
                                  [&](const QLabel* l) { return l->text().toStdString() == line; });
    EXPECT_EQ(boxOpenedBy([&] { QTest::mouseClick(label, Qt::LeftButton); }),
              noKeyForCodeText(true, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Modes, OwnWindowFocusedCases,
                         ::testing::Values(ShiftCase{"PressAndHold", 1, {}, {}},
                                           ShiftCase{"PressThenRelease", 0, {}, {}}),
                         [](const ::testing::TestParamInfo<ShiftCase>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
} // namespace trelvane

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
