// The Qt window on the offscreen platform: every control where the model puts it, the
// user's clicks, typing and menu choices reaching the model, the model's dialogs.
#include "ui/qt/MainWindow.h"
#include "platform/linux/TimerFdTickSource.h"
#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "ui/Form2.h"
#include "ui/ShellText.h"
#include "ui/qt/OwnKeyEventGate.h"
#include "ui/qt/QtDesktop.h"
#include "ui/qt/QtDialogs.h"
#include "ui/qt/WindowGone.h"
#include "ui/qt/ZoneMapWidget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace trelvane {

using namespace qt;

namespace {

#ifndef TRELVANE_TEST_DATA_DIR
// Fallback for a build that passes no folder. The path is relative, so the tests then find their
// data only when started from the directory that holds tests/data. The value must stay a plain
// string literal, because readData joins it to "/" at compile time.
#define TRELVANE_TEST_DATA_DIR "tests/data"
#endif

// Reads a whole data file into a string. A missing file ends the test program through qFatal, so a
// caller can't mistake it for an empty configuration and go on with a rig that means something
// else.
std::string readData(const char* name) {
    QFile f(QStringLiteral(TRELVANE_TEST_DATA_DIR "/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly)) {
        qFatal("test data %s missing", name);
    }
    return f.readAll().toStdString();
}

// A message box as the user saw it.
struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
};

// Gives a standard button a fixed English name, whatever caption the style or the language puts on
// it. A button outside the three known ones reads "other", so an unexpected one shows up in a
// compared list instead of dropping out of it.
QString buttonName(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok:
        return QStringLiteral("OK");
    case QMessageBox::Yes:
        return QStringLiteral("Yes");
    case QMessageBox::No:
        return QStringLiteral("No");
    default:
        return QStringLiteral("other");
    }
}

// Answers the modal message boxes as they open: each with the next queued button, or with
// its default button (Enter) when none is queued.
class BoxAnswerer {
public:
    // Declare an answerer before the call that opens a box. The box runs its own event loop and
    // holds up the test function, so only a timer firing inside that loop can press a button. The
    // lambda may keep `this` because the timer is a member and goes away with the object.
    explicit BoxAnswerer(std::deque<QMessageBox::StandardButton> answers = {})
        : m_answers(std::move(answers)) {
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(5);
    }
    std::vector<SeenBox> seen;

private:
    // Handles at most one box at each timeout. Nothing marks a box as done: the press is expected
    // to close it, and a box that stayed open would be recorded and answered again at the next
    // timeout. `seen` therefore counts answers as well as boxes.
    void poll() {
        // The cast gives null for no modal widget and also for one of another kind, so a file
        // dialog is left alone by this class.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        SeenBox s;
        s.title = box->windowTitle();
        s.text = box->text();
        s.icon = box->icon();
        s.modal = box->isModal();
        for (QAbstractButton* b : box->buttons()) {
            s.buttons << buttonName(box->standardButton(b));
        }
        if (box->defaultButton() != nullptr) {
            s.defaultButton = buttonName(box->standardButton(box->defaultButton()));
        }
        // The record is made before the answer, since the press can close the box and let the
        // program go on to another one.
        seen.push_back(s);
        if (m_answers.empty()) {
            // Enter, as the user presses it: whichever button has the focus then answers.
            QWidget* focus = box->focusWidget() != nullptr ? box->focusWidget() : box;
            QTest::keyClick(focus, Qt::Key_Return);
            return;
        }
        // button() gives null when the box lacks the queued button. The answer is taken off the
        // queue before that is checked, so after the failure the next timeout tries the following
        // answer or Enter, and the test ends with an error instead of hanging on the open box.
        QAbstractButton* target = box->button(m_answers.front());
        m_answers.pop_front();
        QVERIFY(target != nullptr);
        target->click();
    }
    std::deque<QMessageBox::StandardButton> m_answers;
    QTimer m_poll;
};

// The window with its model and test doubles.
// A wake-up source of pipes, one for each device id; plugging gives an id a new pipe.
class PipeWake final : public WakeSource {
public:
    ~PipeWake() override {
        for (const auto& ends : m_all) {
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
    // Plugging an id a second time replaces its entry in m_pipes but leaves the old pipe open and
    // m_followed unchanged. A window that follows the old pipe goes on watching it until follow()
    // is called again, as with a device node whose stick was exchanged.
    void plug(std::int16_t deviceId) {
        std::array<int, 2> ends{};
        // The read end has to be non-blocking: drain() reads until nothing is left, and its last
        // read would otherwise wait for ever. The write end gets the same flag from the one call.
        QVERIFY(::pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) == 0);
        m_all.push_back(ends);
        m_pipes[deviceId] = ends;
    }
    // One byte stands for one report. at() throws for an id that was not plugged, so a mistaken id
    // can't pass for a report that woke nobody.
    void report(std::int16_t deviceId) { QVERIFY(::write(m_pipes.at(deviceId)[1], "r", 1) == 1); }
    // Switches to the pipe that the id has at this moment and returns its read end, or -1 for an
    // id without a pipe. The descriptor stays owned by m_all, so the caller must not close it.
    int follow(std::int16_t deviceId) override {
        const auto it = m_pipes.find(deviceId);
        m_followed = it == m_pipes.end() ? -1 : it->second[0];
        return m_followed;
    }
    // Empties the followed pipe, so several reports that wait together are taken by one call. With
    // no pipe followed the descriptor is -1, the first read fails and the loop ends at once.
    bool drain() override {
        char buf[64];
        while (::read(m_followed, buf, sizeof buf) > 0) {
        }
        return true;
    }
    // A timeout of 0 makes this a look and not a wait. The byte stays in the pipe, so a tick
    // started because of it must still call drain(), or the same report would count again.
    bool reportWaiting() override {
        pollfd end{m_followed, POLLIN, 0};
        return m_followed >= 0 && ::poll(&end, 1, 0) == 1;
    }

private:
    // The pipe in use for each id: read end first, write end second, as pipe2 fills them in.
    std::map<std::int16_t, std::array<int, 2>> m_pipes;
    // Keeps the pipes that were replaced as well as those in use. The destructor closes
    // descriptors from this list alone, so each is closed once, and a read end still being
    // followed is not closed under the window.
    std::vector<std::array<int, 2>> m_all;
    // A copy of a read end held in m_all, or -1 while nothing is followed.
    int m_followed = -1;
};

// Builds the model on doubles and the window on the model, the way the program does with its real
// services. The constructor only wires them together; start() loads the settings and shows the
// window. Between the two a test can still change the doubles, for example the list of sticks.
struct Rig {
    // Timer1 runs on the program's own clock, unless `onTheClock` is false.
    explicit Rig(bool withFiles = true, WakeSource* wake = nullptr, bool onTheClock = true) {
        if (withFiles) {
            // The files exist only in memory, under the same "/app" that the form gets as its
            // folder below. Leaving them out is what makes loading ask whether to generate them,
            // which startUpQuestions relies on.
            files.files["/app/default.cfg"] = readData("default.cfg");
            files.files["/app/key.cfg"] = readData("key.cfg");
        }
        // One recorder fills three places among the services, so a test finds whatever was
        // injected through any of them in a single record.
        form = std::make_unique<Form2>(
            Form2Services{stick, keys, keys, dialogs, files, desktop, "/app", &keys});
        ShellOptions options;
        options.wake = wake;
        // A null tick source makes the window run Timer1 on a QTimer, and startTicking() then
        // returns false.
        options.ticks = onTheClock ? &clock : nullptr;
        window = std::make_unique<MainWindow>(*form, options);
    }
    // The order matters. load() comes first, so boxes it opens appear while the dialogs have no
    // parent yet. syncView() then copies the loaded state into the widgets before they are shown.
    // Waiting for the exposure means later checks of visibility, geometry and paint counts meet a
    // window that is really up.
    void start() {
        form->load();
        dialogs.setParent(window.get());
        window->syncView();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Finds a control's widget by the control's name. A misspelt name ends the program with a
    // message. A control without a widget, or one of another class than W, gives null, and most
    // callers use the result without a check, so W must match the control.
    template <class W> W* widget(const char* name) {
        auto id = controlFromName(name);
        if (!id) {
            qFatal("no control %s", name);
        }
        return qobject_cast<W*>(window->widgetOf(*id));
    }
    // Runs one tick directly, without waiting for Timer1 or a report. The tick changes the model;
    // a test that reads the widgets straight afterwards calls syncView() first, or else waits for
    // the next frame.
    void tick(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
        stick.push(x, y, buttons);
        window->tick();
    }

    // Members are destroyed in reverse order: the window first, then the form it shows, then the
    // clock and the doubles that both were built from. Moving `form` or `window` above the doubles
    // would leave them using destroyed objects.
    ScriptedStickReader stick;
    RecordingKeyInjector keys;
    MemoryFileAccess files;
    QtDialogs dialogs;
    NullDesktop desktop;
    TimerFdTickSource clock;
    std::unique_ptr<Form2> form;
    std::unique_ptr<MainWindow> window;
};

// A twip is 1/1440 inch, which at 96 dots per inch makes 15 twips to a pixel. lround rounds to the
// nearest pixel, so 3276 twips (218.4) become 218.
int px(double twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

// Rounds the edges and takes the size as their difference, so controls that touch in twips touch
// in pixels too. With left 10 and width 25 the edges are 10/15 and 35/15, rounded to 1 and 2: the
// width is 1, though 25 twips alone would round to 2.
QRect pixelsOf(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(left + width) - px(left), px(top + height) - px(top));
}

// Clicks a button where its caption or indicator is.
void clickButton(QAbstractButton* b) {
    QVERIFY(b != nullptr);
    // Radio buttons and check boxes take a click only over the indicator and caption. A short
    // caption such as "0" leaves the middle of an 89 pixel wide button blank, so these are clicked
    // 6 pixels from the left edge. A push button takes it anywhere.
    const bool pushButton = qobject_cast<QPushButton*>(b) != nullptr;
    QTest::mouseClick(b, Qt::LeftButton, {},
                      pushButton ? b->rect().center() : QPoint(6, b->height() / 2));
}

// The part of a widget its window shows: its rectangle, clipped by every widget it lies in.
QRect shownPart(const QWidget* w, const QWidget* window) {
    // The work is done in the window's coordinates: each rectangle is mapped there before it is
    // intersected, as geometry() alone would be relative to a different parent at each level. The
    // result is an empty rectangle when nothing of the widget can be seen.
    QRect part(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget()) {
        part &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    return part & window->rect();
}

// Puts six settings into one line, so a failed comparison shows them together and a click that
// changed a second setting by mistake is caught too. Flags read 0 or 1. The expected texts in the
// click rows repeat this order and spelling exactly.
QString settingsText(const ShifterSettings& s) {
    return QStringLiteral("PressMode=%1 AutoCentre=%2 LfsMode=%3 NeutralKey=%4 "
                          "NeutralKeyEnabled=%5 ReverseGear=%6")
        .arg(s.PressMode == PressMode::PressAndHold ? 0 : 1)
        .arg(int(s.AutoCentre))
        .arg(int(s.LfsMode))
        .arg(int(s.NeutralKey))
        .arg(int(s.NeutralKeyEnabled))
        .arg(int(s.ReverseGear));
}

// Writes a menu as one line of text by calling itself for submenus: items are joined by commas, a
// separator is "-", and a submenu's items follow its caption in brackets. A menu Key with Open, a
// separator and Reload reads "Key[Open,-,Reload]". Captions keep their doubled ampersands.
QString describeMenu(const QMenu* menu) {
    QStringList items;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            items << QStringLiteral("-");
        } else if (a->menu() != nullptr) {
            items << a->text() + u'[' + describeMenu(a->menu()) + u']';
        } else {
            items << a->text();
        }
    }
    return items.join(u',');
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds tests through these slots. A slot whose name ends in _data runs first and
    // fills the table; the slot of the same name without the ending then runs once for each row.
    // The two names must therefore be changed together.
    void controlsStandWhereTheLayoutPutsThem_data();
    void controlsStandWhereTheLayoutPutsThem();
    void zoneMapPaintsZonesAndMarker();
    void clicksReachTheModelAndShowBack_data();
    void clicksReachTheModelAndShowBack();
    void typedDeviceIdReachesTheModel_data();
    void typedDeviceIdReachesTheModel();
    void zoneEditingSelectorAndWindowHeight();
    void statusLinesLieBelowTheControlsShown_data();
    void statusLinesLieBelowTheControlsShown();
    void menuBarCaptionsAndOrder();
    void tabOrderIsTheModels();
    void startUpQuestions();
    void resetAllAsksWithNoAsDefault();
    void restingTicksDrawNothing();
    void aStickReportRunsOneTickAtOnce();
    void aReportWaitingWhenAPaintBeginsIsTickedFirst();
    void withoutItsClockTimer1TicksOnAQTimer();
    void openDialogStartsInTheProgramFolder();
    void saveDialogAddsTheExtensionAndAsksBeforeReplacing_data();
    void saveDialogAddsTheExtensionAndAsksBeforeReplacing();
    void nameFiltersFromPipePairs_data();
    void nameFiltersFromPipePairs();
    void desktopPassesThePathAsOneArgument();
    void keyGateAsksOnceAboutEachKeyEvent();
    void keyGateHearsBoxesOpenAndClose();
    void informationBoxShowsTheIcon();
    void aBoxDestroyedByAnotherClientAnswersItsDefault_data();
    void aBoxDestroyedByAnotherClientAnswersItsDefault();
};

// The tag of each row is the control's name, and the test looks the control up by it, so a tag
// can't be reworded freely. Places are relative to the parent named in the row, not to the window.
void MainWindowTest::controlsStandWhereTheLayoutPutsThem_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("state");   // v visible, e enabled, c checked or selected
    QTest::addColumn<QString>("colours"); // foreground/background, "" for the system's

    struct Row {
        const char* name;
        const char* parent;
        const char* kind;
        int left, top, width, height;
        const char* caption;
        const char* state;
        const char* colours;
    };
    // After start-up with the default files; twips as designed.
    const Row rows[] = {
        {"Frame1", "client", "map", 120, 120, 3276, 3276, "", "ve", ""},
        {"Label3", "client", "label", 120, 3480, 3255, 615, "", "ve", "#00ff00/#000000"},
        {"Label1", "client", "label", 3600, 120, 2175, 615, "Label1", "ve", ""},
        {"Label8", "client", "label", 6240, 120, 1095, 255, "Device ID:", "ve", ""},
        {"Label7", "client", "label", 6240, 360, 1095, 255, "设备 ID：", "ve", ""},
        {"Text1", "client", "text", 7440, 240, 255, 270, "0", "ve", ""},
        {"Frame4", "client", "frame", 3600, 840, 4815, 2775, "Mode/模式", "ve", ""},
        {"Option1", "Frame4", "option", 120, 240, 1695, 255, "Press and hold", "vec", ""},
        {"Label4", "Frame4", "label", 360, 600, 1695, 255, "按住不放", "ve", ""},
        {"Option2", "Frame4", "option", 120, 960, 2055, 375, "Press then release", "ve", ""},
        {"Label5", "Frame4", "label", 360, 1440, 1695, 255, "按后释放", "ve", ""},
        {"Check3", "Frame4", "check", 120, 1920, 4095, 255, "Normal Joystick? ( Auto Center )",
         "ve", ""},
        {"Label6", "Frame4", "label", 360, 2280, 3255, 255, "普通摇杆？（自动回中）", "ve", ""},
        {"Check2", "Frame4", "check", 2640, 240, 1455, 255, "LFS", "ve", ""},
        {"Check4", "Frame4", "check", 2640, 720, 1335, 255, "N Gear/空档", "ve", ""},
        {"Check5", "Frame4", "check", 2640, 1200, 1335, 255, "R Gear/倒档", "ve", ""},
        {"Command4", "Frame4", "button", 3960, 240, 735, 255, "<-- ?", "ve", ""},
        {"Command6", "Frame4", "button", 3960, 720, 735, 255, "<-- ?", "ve", ""},
        {"Command7", "Frame4", "button", 3960, 1200, 735, 255, "<-- ?", "ve", ""},
        {"Command5", "Frame4", "button", 3960, 2280, 735, 255, "<-- ?", "ve", ""},
        {"Check1", "client", "toggle", 3600, 3720, 4815, 375, "Modify Zones/调整区域", "ve", ""},
        {"Frame2", "client", "frame", 120, 4200, 3015, 2055, "Resize Effect Zone/重设效果区", "ve",
         ""},
        {"OptionG(1)", "Frame2", "option", 120, 360, 855, 255, "1", "v", ""},
        {"OptionG(3)", "Frame2", "option", 960, 360, 855, 255, "3", "v", ""},
        {"OptionG(5)", "Frame2", "option", 1800, 360, 855, 255, "5", "v", ""},
        {"OptionG(0)", "Frame2", "option", 960, 600, 1335, 255, "0", "v", ""},
        {"OptionG(7)", "Frame2", "option", 2280, 600, 615, 255, "R", "", ""},
        {"OptionG(2)", "Frame2", "option", 120, 840, 855, 255, "2", "v", ""},
        {"OptionG(4)", "Frame2", "option", 960, 840, 855, 255, "4", "v", ""},
        {"OptionG(6)", "Frame2", "option", 1800, 840, 855, 255, "6", "v", ""},
        {"Command3", "Frame2", "button", 120, 1200, 2055, 495, "Redraw/重画", "ve", ""},
        {"Label2", "client", "label", 3240, 4320, 2895, 375, "", "ve", ""},
    };
    for (const Row& r : rows) {
        // The values must be streamed in the order in which the columns were added, with exactly
        // the declared types. The literals hold UTF-8, hence fromUtf8 for the Chinese captions.
        // Twips turn into pixels here, so the test compares whole pixels.
        QTest::newRow(r.name) << QString::fromUtf8(r.parent) << QString::fromUtf8(r.kind)
                              << pixelsOf(r.left, r.top, r.width, r.height)
                              << QString::fromUtf8(r.caption) << QString::fromUtf8(r.state)
                              << QString::fromUtf8(r.colours);
    }
}

void MainWindowTest::controlsStandWhereTheLayoutPutsThem() {
    QFETCH(QString, parent);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, state);
    QFETCH(QString, colours);
    // Each row gets a window of its own, fresh from start-up.
    Rig rig;
    rig.start();
    const auto id = controlFromName(QTest::currentDataTag());
    QVERIFY(id.has_value());
    QWidget* w = rig.window->widgetOf(*id);
    QVERIFY(w != nullptr);
    QCOMPARE(w->objectName(), QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // geometry() is relative to the parent widget, which was checked just before. That is why
    // controls inside Frame4 and Frame2 have small coordinates in the table.
    QCOMPARE(w->geometry(), place);

    // Stays empty for the map, which has no caption; its row expects an empty one.
    QString shownCaption;
    bool checked = false;
    if (kind == u"map") {
        QVERIFY(w == rig.window->zoneMap());
    } else if (kind == u"label") {
        auto* label = qobject_cast<QLabel*>(w);
        QVERIFY(label != nullptr);
        shownCaption = label->text();
    } else if (kind == u"text") {
        auto* edit = qobject_cast<QLineEdit*>(w);
        QVERIFY(edit != nullptr);
        shownCaption = edit->text();
    } else if (kind == u"frame") {
        auto* box = qobject_cast<QGroupBox*>(w);
        QVERIFY(box != nullptr);
        shownCaption = box->title();
    } else {
        auto* button = qobject_cast<QAbstractButton*>(w);
        QVERIFY(button != nullptr);
        shownCaption = button->text();
        checked = button->isChecked();
        if (kind == u"option") {
            QVERIFY(qobject_cast<QRadioButton*>(w) != nullptr);
            // Qt's own exclusiveness is off because the model decides what is selected. With it
            // on, Qt would uncheck neighbours by itself and would not let a group go back to no
            // selection, which the gear selectors need.
            QVERIFY(!static_cast<QRadioButton*>(w)->autoExclusive());
        } else if (kind == u"check") {
            QVERIFY(qobject_cast<QCheckBox*>(w) != nullptr);
        } else {
            QVERIFY(qobject_cast<QPushButton*>(w) != nullptr);
            // A toggle and a plain button are both QPushButtons; only the toggle keeps a checked
            // state between clicks.
            QCOMPARE(button->isCheckable(), kind == u"toggle");
        }
    }
    QCOMPARE(shownCaption, caption);
    // The letters are checked in both directions: a missing letter means the state must be off.
    // The empty state of OptionG(7) thus demands that it is hidden, disabled and unchecked.
    QCOMPARE(w->isVisible(), state.contains(u'v'));
    QCOMPARE(w->isEnabled(), state.contains(u'e'));
    QCOMPARE(checked, state.contains(u'c'));
    if (!colours.isEmpty()) {
        const QStringList c = colours.split(u'/');
        QCOMPARE(w->palette().color(QPalette::WindowText), QColor(c[0]));
        QCOMPARE(w->palette().color(QPalette::Window), QColor(c[1]));
        // A label paints its window colour only when it fills its own background. Without this the
        // black would be in the palette and not on the screen.
        QVERIFY(w->autoFillBackground());
    } else if (kind == u"label") {
        QVERIFY(!w->autoFillBackground());
    }
}

void MainWindowTest::zoneMapPaintsZonesAndMarker() {
    Rig rig;
    rig.start();
    ZoneMapWidget* map = rig.window->zoneMap();
    QCOMPARE(map->geometry(), pixelsOf(120, 120, 3276, 3276));
    // Fractions of a twip are kept: zone 0 ends at 3276.75 twips.
    QCOMPARE(map->zoneRect(0), QRectF(0, 100, 3276.75 / 15, 276.75 / 15));
    // Zone 7 is the reverse gear, which the default files leave off; the end of this test turns it
    // on.
    QVERIFY(!map->zoneDrawn(7));
    rig.tick(32767, 32767);
    rig.window->syncView();
    // The marker's centre is the stick's position divided by 20, in whole twips: 32767 / 20 =
    // 1638.35, so 1638. The square is 200 twips wide, so its corner lies 100 before that, at 1538
    // twips.
    QCOMPARE(map->markerRect(), QRectF(1538 / 15.0, 1538 / 15.0, 200 / 15.0, 200 / 15.0));

    QImage image = map->grab().toImage();
    const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
    QCOMPARE(at(109, 60), QColor(0, 0, 0));       // no zone
    QCOMPARE(at(10, 110), QColor(128, 128, 128)); // neutral
    QCOMPARE(at(40, 8), QColor(0, 128, 128));     // gear 3
    QCOMPARE(at(4, 214), QColor(0, 0, 192));      // gear 2
    QCOMPARE(at(170, 200), QColor(0, 0, 0));      // reverse is off
    bool markerGreen = false;
    // toAlignedRect widens the fractional rectangle to whole pixels. The marker runs from 102.5 to
    // 115.9, so pixels 102 to 115 are searched both ways. One clearly green pixel is enough, as
    // edges may be blended with the background.
    const QRect marker = map->markerRect().toAlignedRect();
    for (int y = marker.top(); y <= marker.bottom(); ++y) {
        for (int x = marker.left(); x <= marker.right(); ++x) {
            const QColor c = at(x, y);
            markerGreen |= c.green() > 200 && c.red() < 100 && c.blue() < 100;
        }
    }
    QVERIFY(markerGreen);

    // Reverse on with the built-in zones: zone 7 comes out on top of the others.
    rig.form->shifter().loadZoneDefaults();
    // The click goes through the window and not straight to the model, so the map has to learn of
    // the new zone the same way as for a user.
    clickButton(rig.widget<QCheckBox>("Check5"));
    QVERIFY(map->zoneDrawn(7));
    // The earlier image is a copy of the old picture and doesn't change, so the map is grabbed
    // again for the same pixel that was black before.
    image = map->grab().toImage();
    QCOMPARE(at(170, 200), QColor(128, 0, 128));
}

// Each row gives the clicks in order and the settings after the last one. The row that clicks
// Option1 changes nothing, so its text also shows the settings that the default files give at the
// start.
void MainWindowTest::clicksReachTheModelAndShowBack_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("settings");
    QTest::newRow("Option2 selects press then release")
        << QStringList{"Option2"}
        << "PressMode=1 AutoCentre=0 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=1 ReverseGear=0";
    QTest::newRow("Option1 clicked while selected stays selected")
        << QStringList{"Option1"}
        << "PressMode=0 AutoCentre=0 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=1 ReverseGear=0";
    QTest::newRow("Check3 greys out Check4")
        << QStringList{"Check3"}
        << "PressMode=0 AutoCentre=1 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=0 ReverseGear=0";
    QTest::newRow("Check4 turns the neutral key on")
        << QStringList{"Check4"}
        << "PressMode=0 AutoCentre=0 LfsMode=0 NeutralKey=1 NeutralKeyEnabled=1 ReverseGear=0";
    QTest::newRow("a greyed-out Check4 takes no click")
        << QStringList{"Check3", "Check4"}
        << "PressMode=0 AutoCentre=1 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=0 ReverseGear=0";
    // Option2 sets PressMode to 1 and Check4 sets NeutralKey to 1. Check2 then turns LfsMode on
    // and takes both back to 0, so one click changes three settings.
    QTest::newRow("LFS goes back to press and hold")
        << QStringList{"Option2", "Check4", "Check2"}
        << "PressMode=0 AutoCentre=0 LfsMode=1 NeutralKey=0 NeutralKeyEnabled=1 ReverseGear=0";
    QTest::newRow("Check5 on and off")
        << QStringList{"Check5", "Check5"}
        << "PressMode=0 AutoCentre=0 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=1 ReverseGear=0";
    QTest::newRow("Check5 shows the R selector")
        << QStringList{"Check5"}
        << "PressMode=0 AutoCentre=0 LfsMode=0 NeutralKey=0 NeutralKeyEnabled=1 ReverseGear=1";
}

void MainWindowTest::clicksReachTheModelAndShowBack() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, settings);
    Rig rig;
    rig.start();
    for (const QString& name : clicks) {
        // The temporary byte array lives until the end of the whole statement, so the name pointer
        // stays valid while the widget is looked up and clicked.
        clickButton(rig.widget<QAbstractButton>(name.toLatin1().constData()));
    }
    QCOMPARE(settingsText(rig.form->shifter().settings()), settings);
    // Every control shows what the model says.
    for (const ControlLayout& l : formLayout()) {
        QWidget* w = rig.window->widgetOf(l.id);
        // Some controls have no widget of their own, and what lies in Frame1 belongs to the zone
        // map, which stands in that place. Neither has a separate widget state to compare.
        if (w == nullptr || l.parent == ControlId::Frame1) {
            continue;
        }
        const ControlState s = rig.form->controlState(l.id);
        // QVERIFY2 needs text with a closing zero byte. The name is given as pointer and length,
        // which doesn't promise one, so it is copied into a QByteArray.
        const QByteArray name(nameOf(l.id).data(), static_cast<qsizetype>(nameOf(l.id).size()));
        QVERIFY2(w->isVisible() == s.visible, name.constData());
        QVERIFY2(w->isEnabled() == s.enabled, name.constData());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // The model keeps a radio button's state in `selected` and that of other buttons in
            // `checked`. A push button that can't be checked reads false here, and the model has
            // to agree.
            const bool expected = l.kind == ControlKind::OptionButton ? s.selected : s.checked;
            QVERIFY2(b->isChecked() == expected, name.constData());
        }
    }
}

void MainWindowTest::typedDeviceIdReachesTheModel_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("deviceId");
    QTest::newRow("typed 12") << "12" << false << "12" << 12;
    QTest::newRow("pasted -1") << "-1" << true << "-1" << -1;
    QTest::newRow("typed letters read as 0") << "abc" << false << "0" << 0;
    QTest::newRow("pasted &H0F") << "&H0F" << true << "15" << 15;
    // 2.5 lies halfway between 2 and 3, and the tie goes to the even number, 2. Rounding up at a
    // half would give 3.
    QTest::newRow("pasted 2.5 goes to even") << "2.5" << true << "2" << 2;
    // A 16-bit signed number ends at 32767, so 99999 can't be an id. The id in force, 0, stays,
    // and the field goes back to showing it.
    QTest::newRow("pasted beyond 16 bits keeps the id") << "99999" << true << "0" << 0;
}

void MainWindowTest::typedDeviceIdReachesTheModel() {
    QFETCH(QString, typed);
    QFETCH(bool, pasted);
    QFETCH(QString, shown);
    QFETCH(int, deviceId);
    Rig rig;
    rig.start();
    auto* edit = rig.widget<QLineEdit>("Text1");
    rig.keys.events.clear();
    edit->selectAll();
    // keyClicks makes one edit for each character, so the model sees 1 and then 12. insert() makes
    // a single edit: the model gets -1 or 2.5 whole and never a lone minus sign or an unfinished
    // "2.".
    if (pasted) {
        edit->insert(typed); // one edit, as a paste
    } else {
        QTest::keyClicks(edit, typed);
    }
    QCOMPARE(edit->text(), shown);
    // The text goes both ways: the model reads the edit, and what it made of it comes back into
    // the field. Field, form text and setting are compared separately, so a break in either
    // direction shows.
    QCOMPARE(QString::fromStdString(rig.form->text1()), shown);
    QCOMPARE(int(rig.form->shifter().settings().DeviceId), deviceId);
    // The device-id rule ran and moved the focus on, without a keystroke.
    QVERIFY(rig.keys.sent.empty());
}

void MainWindowTest::zoneEditingSelectorAndWindowHeight() {
    Rig rig;
    rig.start();
    const auto outerHeight = [&] { return rig.window->frameGeometry().height(); };
    QCOMPARE(rig.window->frameGeometry().width(), 574);
    QCOMPARE(outerHeight(), 436); // 6540 twips
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Trelvane beta1"));
    auto* label3 = rig.widget<QLabel>("Label3");
    {
        // The block ends the answerer's life, and with it the polling, once the click has been
        // dealt with. The next one starts with an empty list, so its counts belong to its own
        // clicks.
        BoxAnswerer answerer;
        // This call returns only after the box has been answered, because the box runs its event
        // loop inside the click.
        clickButton(rig.widget<QPushButton>("Check1"));
        QCOMPARE(answerer.seen.size(), std::size_t{1});
        QCOMPARE(answerer.seen[0].text, QStringLiteral("Press and hold button 1 to drag GEZ"));
        QCOMPARE(answerer.seen[0].buttons, QStringList{"OK"});
    }
    QVERIFY(rig.widget<QPushButton>("Check1")->isChecked());
    QCOMPARE(outerHeight(), 480); // 7200 twips
    QCOMPARE(label3->text(), QString::fromUtf8("Please select a gear...\n请选择一个档位……"));
    for (int i = 0; i < kZoneCount; ++i) {
        auto* b = qobject_cast<QRadioButton*>(rig.window->widgetOf(selectorId(i)));
        QVERIFY(b->isEnabled());
        QVERIFY(!b->isChecked());
    }
    // Lists the numbers of all checked selectors. A result of "3" thus proves that 3 is checked
    // and the others are not; two checked at once would read "35".
    const auto selected = [&] {
        QString s;
        for (int i = 0; i < kZoneCount; ++i) {
            if (qobject_cast<QRadioButton*>(rig.window->widgetOf(selectorId(i)))->isChecked()) {
                s += QString::number(i);
            }
        }
        return s;
    };
    {
        BoxAnswerer answerer;
        clickButton(rig.widget<QRadioButton>("OptionG(3)"));
        QCOMPARE(answerer.seen.size(), std::size_t{1});
        QCOMPARE(
            answerer.seen[0].text,
            QStringLiteral("Press and hold joystick button 2 to draw effect zone of gear  3 ..."));
    }
    QCOMPARE(selected(), QStringLiteral("3"));
    QCOMPARE(label3->text(), QString::fromUtf8("Resize Gear 3 zone.\n重定义 3档区域。"));
    {
        BoxAnswerer answerer;
        clickButton(rig.widget<QRadioButton>("OptionG(5)"));
        clickButton(rig.widget<QRadioButton>("OptionG(5)")); // selected stays selected
        // Two boxes for two clicks: clicking the selector that is already selected leaves the
        // selection alone but gives the instruction again.
        QCOMPARE(answerer.seen.size(), std::size_t{2});
    }
    QCOMPARE(selected(), QStringLiteral("5"));
    QCOMPARE(rig.form->selectedGear(), 5);

    // Editing: the readout of the zone under the stick.
    rig.tick(32767, 32767);
    // The tick has worked out the zone; syncView() carries its text to the label at once, so the
    // check needn't wait for a frame.
    rig.window->syncView();
    QCOMPARE(rig.widget<QLabel>("Label2")->text(),
             QString::fromUtf8("Cursor is in zone  0\n光标落在 0档区内"));

    // No answerer is running, because switching editing off is expected to open no box. If one
    // opened, the test would stop here waiting for an answer.
    clickButton(rig.widget<QPushButton>("Check1"));
    QVERIFY(!rig.widget<QPushButton>("Check1")->isChecked());
    QCOMPARE(outerHeight(), 333); // 5000 twips
    // The selection outlasts the editing mode: the selector is greyed out but remains checked.
    QCOMPARE(selected(), QStringLiteral("5"));
    QVERIFY(!rig.widget<QRadioButton>("OptionG(5)")->isEnabled());
    QCOMPARE(label3->text(), QString::fromUtf8("Modifying disabled.\n调整已关闭"));
    // The client area is the outer height less the frame and the menu bar.
    QCOMPARE(rig.window->centralWidget()->height() + rig.window->menuBar()->height() +
                 (rig.window->frameGeometry().height() - rig.window->geometry().height()),
             333);
}

// The number of clicks on Check1 sets the height: none leaves the start-up height, one switches
// editing on and a second switches it off again, which gives a lower window than at the start.
void MainWindowTest::statusLinesLieBelowTheControlsShown_data() {
    QTest::addColumn<int>("editingClicks");
    QTest::addColumn<float>("windowHeight");
    QTest::newRow("first start") << 0 << 6540.0f;
    QTest::newRow("editing") << 1 << 7200.0f;
    QTest::newRow("editing off") << 2 << 5000.0f;
}

// With two status lines, at each height the window takes: no control the window shows lies
// under the status lines or is cut by them, the window grows to hold them at its foot, and
// a click on the lower part of Redraw presses Redraw rather than opening a line's details.
void MainWindowTest::statusLinesLieBelowTheControlsShown() {
    QFETCH(int, editingClicks);
    QFETCH(float, windowHeight);
    Rig rig;
    rig.stick.sticks = std::vector<StickInfo>{{0, "Wheel"}};
    rig.start();
    rig.window->setBackendStatus("Keys: X11 only (XTest) — details", "Why, and what to do.");
    for (int i = 0; i < editingClicks; ++i) {
        // Switching editing on opens a box that needs an answer. The click that switches it off
        // opens none, and the answerer then has nothing to do.
        BoxAnswerer answerer;
        clickButton(rig.widget<QPushButton>("Check1"));
    }
    rig.window->syncView();
    // Layout changes travel as posted events. They are handled here, so the rectangles below are
    // those of the finished layout.
    QCoreApplication::processEvents();
    // This is the height the model asks for. It stays the same whatever the status lines need; the
    // window adds their room itself.
    QCOMPARE(rig.form->windowHeight(), windowHeight);

    MainWindow* window = rig.window.get();
    const auto& labels = window->statusLabels();
    QCOMPARE(labels.size(), std::size_t{2});
    // The status bar lies at the foot of the window and holds the lines.
    const QRect status = window->statusBar()->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. Both
    // sides use it, so equality means the two end on the same row.
    QCOMPARE(status.bottom(), window->rect().bottom());
    for (const QLabel* label : labels) {
        QVERIFY(label->isVisible());
        QVERIFY(status.contains(shownPart(label, window)));
    }
    for (std::size_t i = 0; i < kControlCount; ++i) {
        const QWidget* w = window->widgetOf(static_cast<ControlId>(i));
        // Skips controls without a widget and those hidden by themselves or by a parent. A control
        // that is merely out of view passes this check and is sorted out by its empty part below.
        if (w == nullptr || !w->isVisibleTo(window)) {
            continue;
        }
        const QRect part = shownPart(w, window);
        if (part.isEmpty()) {
            continue; // below the controls the window shows
        }
        QVERIFY2(!part.intersects(status), qPrintable(w->objectName()));
        // A control in view has to be in view completely: the clipped size must equal its full
        // size.
        QVERIFY2(part.size() == w->size(), qPrintable(w->objectName() + QStringLiteral(" is cut")));
    }

    auto* redraw = rig.widget<QPushButton>("Command3");
    // The loop lets a control that is wholly out of view pass, so Redraw needs its own check. It
    // ends at 4200 + 1200 + 495 = 5895 twips, below the 5000 of the lowest window, and is in view
    // there only because the window has grown.
    QVERIFY(shownPart(redraw, window) ==
            QRect(redraw->mapTo(window, QPoint(0, 0)), redraw->size()));
    const QPoint lowerPart =
        redraw->mapTo(window, QPoint(redraw->width() / 2, redraw->height() - 3));
    // childAt() gives the widget on top at that point, three pixels above the button's lower edge.
    // A status line lying over it would be found here instead of the button.
    QWidget* hit = window->childAt(lowerPart);
    QCOMPARE(hit, redraw);
    // Set up before the click so that a details box opened by mistake would be closed and counted,
    // not left holding up the test.
    BoxAnswerer answerer;
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, lowerPart));
    const Zone& neutral = rig.form->shifter().zones[0];
    QCOMPARE(neutral.XMAX - neutral.XMIN, 50); // shrunk around its centre
    QVERIFY(answerer.seen.empty());
}

void MainWindowTest::menuBarCaptionsAndOrder() {
    Rig rig;
    rig.start();
    QStringList top;
    for (const QAction* a : rig.window->menuBar()->actions()) {
        top << a->text() + u'[' + describeMenu(a->menu()) + u']';
    }
    const QStringList expected = {
        QString::fromUtf8("File&&Option/文件与设置[Profile/配置文件[Open/打开...,Save/保存...],"
                          "Key/按键[Open/打开...,-,Reload/重载 key.cfg],-,Reset all/重置所有选项]"),
        QString::fromUtf8("Generate File/生成文件[default.cfg,key.cfg,help.html]"),
        QString::fromUtf8("Utlities/工具[Notepad/记事本,AppFolder/程序目录,Virtual Code List,"
                          "Scan Code List]"),
        QString::fromUtf8("Output/输出[Keys/按键,Shifter buttons/换挡器按钮,"
                          "Keys and shifter buttons/按键和换挡器按钮]"),
        QString::fromUtf8("Help/帮助[111,222,....(more),-,About,关于]"),
    };
    QCOMPARE(top, expected);
    // The output choice in force carries the check mark, also after the choice in force is
    // chosen again (Qt would turn its mark off).
    const auto checks = [&] {
        // Writes the three marks in menu order, so "x--" says that the first is on and also that
        // the other two are off.
        QString marks;
        for (CommandId id :
             {CommandId::MenuOutputKeys, CommandId::MenuOutputButtons, CommandId::MenuOutputBoth}) {
            marks += rig.window->actionOf(id)->isChecked() ? u'x' : u'-';
        }
        return marks;
    };
    QCOMPARE(checks(), QStringLiteral("x--"));
    // trigger() does what choosing the menu item does, including Qt's own flip of the check mark
    // before the model is told.
    rig.window->actionOf(CommandId::MenuOutputBoth)->trigger();
    QCOMPARE(checks(), QStringLiteral("--x"));
    rig.window->actionOf(CommandId::MenuOutputBoth)->trigger();
    QCOMPARE(checks(), QStringLiteral("--x"));
    rig.window->actionOf(CommandId::MenuOutputKeys)->trigger();
    QCOMPARE(checks(), QStringLiteral("x--"));
    // "&&" is one ampersand on screen, and no caption has an access key.
    QCOMPARE(rig.window->menuBar()->actions().front()->iconText(),
             QString::fromUtf8("File&Option/文件与设置"));
    // Each number below kCommandCount is taken as a command, so a command added to the list
    // without an action in the window fails here.
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        QVERIFY(rig.window->actionOf(static_cast<CommandId>(i)) != nullptr);
    }
}

void MainWindowTest::tabOrderIsTheModels() {
    Rig rig;
    rig.start();
    QStringList chain;
    QWidget* first = rig.widget<QLineEdit>("Text1");
    QWidget* w = first;
    // The focus chain is a ring through all widgets of the window, including containers, hidden
    // controls and the window itself. Those that don't take Tab or aren't controls of the form are
    // passed over. OptionG(7) appears in the result although it is hidden at the start.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->parentWidget() != nullptr &&
            !w->objectName().isEmpty() && controlFromName(w->objectName().toStdString())) {
            chain << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != first && chain.size() < 40);
    const QStringList expected = {
        "Text1",      "Option1",    "Option2",    "Check3",     "Command5",   "Check2",
        "Command4",   "Check4",     "Command6",   "Check5",     "Command7",   "Check1",
        "OptionG(6)", "OptionG(5)", "OptionG(4)", "OptionG(3)", "OptionG(2)", "OptionG(1)",
        "OptionG(0)", "Command3",   "OptionG(7)"};
    QCOMPARE(chain, expected);
}

void MainWindowTest::startUpQuestions() {
    Rig rig(false);
    // The queue covers the first two boxes; the third finds it empty and gets Enter. The answerer
    // is made before start(), because load() opens the boxes and waits in them.
    BoxAnswerer answerer({QMessageBox::No, QMessageBox::Ok});
    rig.start(); // the third box, the key.cfg overwrite question, takes Enter: its default No
    QCOMPARE(answerer.seen.size(), std::size_t{3});
    const SeenBox& first = answerer.seen[0];
    QCOMPARE(first.title, QStringLiteral("Trelvane"));
    QCOMPARE(first.icon, QMessageBox::NoIcon);
    QVERIFY(first.modal);
    QCOMPARE(first.buttons, (QStringList{"Yes", "No"}));
    QCOMPARE(first.defaultButton, QStringLiteral("Yes"));
    QCOMPARE(first.text,
             QString::fromUtf8("default.cfg not found, do you want to generate one? "
                               "(program can be run without default.cfg)\n\n"
                               "未找到default.cfg，是否现在生成？（无default.cfg程序也可运行）"));
    const SeenBox& second = answerer.seen[1];
    QCOMPARE(second.title, QStringLiteral("Trelvane"));
    // The second box offers OK alone although its text asks something, so it settles nothing.
    // Whether key.cfg gets written is decided by the third box.
    QCOMPARE(second.buttons, QStringList{"OK"});
    QCOMPARE(second.defaultButton, QStringLiteral("OK"));
    QCOMPARE(second.text, QStringLiteral("key.cfg not found, do you want to generate one?"));
    QCOMPARE(answerer.seen[2].buttons, (QStringList{"Yes", "No"}));
    QCOMPARE(answerer.seen[2].defaultButton, QStringLiteral("No"));
    // Both files are still absent: No was the answer to the first question and, through Enter, to
    // the third.
    QVERIFY(!rig.files.exists("/app/default.cfg"));
    QVERIFY(!rig.files.exists("/app/key.cfg"));
}

void MainWindowTest::resetAllAsksWithNoAsDefault() {
    Rig rig;
    rig.start();
    // Moves one option away from its default first. Without that, a reset and a refused reset
    // would look the same.
    clickButton(rig.widget<QCheckBox>("Check2"));
    QVERIFY(rig.form->shifter().settings().LfsMode);
    {
        BoxAnswerer answerer; // Enter: No
        rig.window->actionOf(CommandId::MenuReset)->trigger();
        QCOMPARE(answerer.seen.size(), std::size_t{1});
        QCOMPARE(answerer.seen[0].buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(answerer.seen[0].defaultButton, QStringLiteral("No"));
        QCOMPARE(answerer.seen[0].title, QStringLiteral("Trelvane"));
        QVERIFY(answerer.seen[0].text.startsWith(
            QStringLiteral("All interface option and keys will be reset to default, are you "
                           "sure?\n(default.cfg and key.cfg won't be modified) \n\n")));
    }
    // Enter meant No, so the changed option is still there, in the check box as it was in the
    // model.
    QVERIFY(rig.widget<QCheckBox>("Check2")->isChecked());
    {
        BoxAnswerer answerer({QMessageBox::Yes});
        rig.window->actionOf(CommandId::MenuReset)->trigger();
    }
    QVERIFY(!rig.form->shifter().settings().LfsMode);
    QVERIFY(!rig.widget<QCheckBox>("Check2")->isChecked());
}

void MainWindowTest::restingTicksDrawNothing() {
    Rig rig;
    rig.start();
    rig.tick(30000, 2000);
    rig.window->syncView();
    // Lets the frame and the paint caused by the first tick finish, so that they aren't counted
    // against the resting ticks.
    QTest::qWait(50);
    const std::uint64_t frames = rig.window->frameCount();
    const std::uint64_t paints = rig.window->zoneMap()->paintCount();
    // The same position 200 times: the ticks do run, but none changes what is shown, so neither
    // counter may move.
    for (int i = 0; i < 200; ++i) {
        rig.tick(30000, 2000);
    }
    QTest::qWait(50);
    QCOMPARE(rig.window->frameCount(), frames);
    QCOMPARE(rig.window->zoneMap()->paintCount(), paints);
    // A moving stick is drawn at the next frame.
    rig.tick(40000, 2000);
    // 40000 / 20 = 2000 twips for the centre, less half the marker's 200. No syncView() is called:
    // the macro keeps the event loop running until the window has drawn its own next frame, or
    // fails after a time limit.
    QTRY_COMPARE(rig.window->zoneMap()->markerRect().left(), (2000 - 100) / 15.0);
    QVERIFY(rig.window->frameCount() > frames);
    QTRY_VERIFY(rig.widget<QLabel>("Label1")->text().startsWith(QStringLiteral("X:  40000\n")));
}

void MainWindowTest::aStickReportRunsOneTickAtOnce() {
    // Declared before the rig, so it is destroyed after the window that watches its pipes.
    PipeWake wake;
    wake.plug(0);
    wake.plug(3);
    Rig rig(true, &wake);
    rig.start();
    // Timer1 held still: every tick below is one that a report of the stick started.
    QVERIFY(rig.window->startTicking(std::chrono::hours(1)));
    rig.tick(32767, 32767); // the first tick follows the stick's node
    // Sends one report and returns how many ticks it started. The position is pushed before the
    // byte is written, so the tick finds it; the wait runs the event loop, where the window
    // notices the pipe.
    const auto report = [&](std::int16_t deviceId, std::uint32_t x) {
        const std::uint64_t before = rig.window->tickCount();
        rig.stick.push(x, 2000);
        wake.report(deviceId);
        QTest::qWait(50);
        return rig.window->tickCount() - before;
    };
    QCOMPARE(report(0, 30000), std::uint64_t{1});
    QVERIFY(rig.form->tickCycle().readout().starts_with("X:  30000\rY:  2000"));
    QTest::qWait(50);
    QCOMPARE(report(0, 30000), std::uint64_t{1}); // one report, one tick

    // The device id changes: the new stick's reports wake the window, the old one's do not.
    auto* edit = rig.widget<QLineEdit>("Text1");
    edit->selectAll();
    edit->insert(QStringLiteral("3"));
    QCOMPARE(int(rig.form->shifter().settings().DeviceId), 3);
    // The byte lands in the pipe of id 0, which the window left when the id changed. No tick was
    // needed for that change to take effect.
    QCOMPARE(report(0, 31000), std::uint64_t{0});
    // No tick took the position just pushed. Clearing the script keeps it from being read by the
    // tick of the next report.
    rig.stick.script.clear();
    QCOMPARE(report(3, 31000), std::uint64_t{1});

    // The stick at id 3 unplugged and another plugged in there: after the tick that saw
    // it, the new one's node is followed.
    wake.plug(3);
    // Until this tick the window still watches the old pipe of id 3. The tick makes it ask for the
    // id's pipe again and get the new one.
    rig.tick(31000, 2000);
    rig.stick.script.clear();
    // The report goes into the new pipe, so a window still on the old one would count 0 here.
    QCOMPARE(report(3, 32000), std::uint64_t{1});
    QVERIFY(rig.form->tickCycle().readout().starts_with("X:  32000"));
}

void MainWindowTest::aReportWaitingWhenAPaintBeginsIsTickedFirst() {
    PipeWake wake;
    wake.plug(0);
    Rig rig(true, &wake);
    rig.start();
    QVERIFY(rig.window->startTicking(std::chrono::hours(1)));
    rig.tick(32767, 32767);
    // Drawing left over from the start and from the tick above is finished first, so the event
    // sent below is the only paint in question.
    QTest::qWait(50);
    const std::uint64_t before = rig.window->tickCount();
    rig.stick.push(30000, 2000);
    wake.report(0);
    // The toolkit paints before it looks at the descriptors again: the paint comes first.
    QEvent paint(QEvent::UpdateRequest);
    // sendEvent calls the window's handler directly and returns when it is done. The event loop
    // doesn't run in between, so the tick counted next can't have come from the pipe's notifier.
    QCoreApplication::sendEvent(rig.window.get(), &paint);
    QCOMPARE(rig.window->tickCount(), before + 1);
    QVERIFY(rig.form->tickCycle().readout().starts_with("X:  30000\rY:  2000"));
    // The report was read away: no second tick follows.
    QTest::qWait(50);
    QCOMPARE(rig.window->tickCount(), before + 1);
}

// Without the program's clock Timer1 runs on a QTimer: it ticks, and stops with the window.
void MainWindowTest::withoutItsClockTimer1TicksOnAQTimer() {
    Rig rig(true, nullptr, false);
    rig.start();
    const std::uint64_t before = rig.window->tickCount();
    // False is the expected result here: it says that the program's clock is not in use, not that
    // Timer1 failed to start.
    QVERIFY(!rig.window->startTicking());
    QVERIFY(rig.window->tickTimer().isActive());
    // More than two further ticks show that the timer repeats and did not fire just once.
    QTRY_VERIFY(rig.window->tickCount() > before + 2);
    QVERIFY(rig.window->tickTimer().activations() > 2);
    rig.window->close();
    QVERIFY(!rig.window->tickTimer().isActive());
    QVERIFY(rig.form->isClosed());
}

void MainWindowTest::openDialogStartsInTheProgramFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file has to exist, because an open dialog doesn't accept the name of a missing one.
    QFile f(dir.filePath(QStringLiteral("mine.cfg")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QtDialogs dialogs;
    dialogs.setOpenDialogFolder(dir.path().toStdString());
    QString folder;
    QStringList filters;
    QStringList shownFilters;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (d == nullptr || !d->isVisible()) {
            return;
        }
        // openFile() waits in its own event loop while this runs. Stopping the timer first means
        // the dialog is handled once, even if it takes a while to close.
        poll.stop();
        folder = d->directory().absolutePath();
        filters = d->nameFilters();
        // The combo box belongs to Qt's own dialog and is found by the object name Qt gives it. A
        // native dialog has none, and the list of shown filters would stay empty and fail the
        // comparison.
        if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i) {
                shownFilters << combo->itemText(i);
            }
        }
        d->selectFile(dir.filePath(QStringLiteral("mine.cfg")));
        // accept is protected in QFileDialog, so it is called by name. Queued, it runs after this
        // lambda has returned and not in the middle of it.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    poll.start(5);
    const std::string picked = dialogs.openFile(kSettingsFileFilter);
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    // "(*.*)" stays as the name, but its pattern becomes "*": Qt would match "*.*" only against
    // names that contain a dot.
    QCOMPARE(filters, (QStringList{"(*.cfg) (*.cfg)", "(*.*) (*)"}));
    QCOMPARE(shownFilters, (QStringList{"(*.cfg)", "(*.*)"}));
    QCOMPARE(QString::fromStdString(picked), dir.filePath(QStringLiteral("mine.cfg")));
}

void MainWindowTest::saveDialogAddsTheExtensionAndAsksBeforeReplacing_data() {
    QTest::addColumn<QStringList>("existing"); // files in the folder before
    QTest::addColumn<QStringList>("typed");    // the name typed each time the dialog shows
    QTest::addColumn<bool>("allFiles");        // "(*.*)" chosen instead of "(*.cfg)"
    QTest::addColumn<QStringList>("answers");  // to the replace questions, in order
    QTest::addColumn<QString>("picked");       // the name returned, "" when cancelled
    QTest::addColumn<QStringList>("questions");

    const QString mygameExists = QStringLiteral("mygame.cfg already exists.\nDo you want to "
                                                "replace it?\n\nmygame.cfg 已存在。\n要替换它吗？");
    QTest::newRow("a bare name gets .cfg") << QStringList{} << QStringList{"mygame"} << false
                                           << QStringList{} << "mygame.cfg" << QStringList{};
    QTest::newRow("also with (*.*) chosen") << QStringList{} << QStringList{"mygame"} << true
                                            << QStringList{} << "mygame.cfg" << QStringList{};
    QTest::newRow("a name with an extension stays")
        << QStringList{} << QStringList{"notes.txt"} << false << QStringList{} << "notes.txt"
        << QStringList{};
    QTest::newRow("a file named as typed is not the one saved")
        << QStringList{"mygame"} << QStringList{"mygame"} << false << QStringList{} << "mygame.cfg"
        << QStringList{};
    QTest::newRow("the question names the file with .cfg")
        << QStringList{"mygame.cfg"} << QStringList{"mygame"} << false << QStringList{"Yes"}
        << "mygame.cfg" << QStringList{mygameExists};
    QTest::newRow("an existing name typed whole")
        << QStringList{"mygame.cfg"} << QStringList{"mygame.cfg"} << false << QStringList{"Yes"}
        << "mygame.cfg" << QStringList{mygameExists};
    // mygame becomes mygame.cfg, which exists, and No brings the dialog back. Then other becomes
    // other.cfg, which doesn't exist, so the list holds a single question.
    QTest::newRow("No shows the dialog again")
        << QStringList{"mygame.cfg"} << QStringList{"mygame", "other"} << false << QStringList{"No"}
        << "other.cfg" << QStringList{mygameExists};
    // An empty name tells the test to cancel the dialog instead of typing.
    QTest::newRow("No, then cancel")
        << QStringList{"mygame.cfg"} << QStringList{"mygame", ""} << false << QStringList{"No"}
        << "" << QStringList{mygameExists};
}

// The real Qt save dialog, typed into as a user would: the file name field, then Save.
void MainWindowTest::saveDialogAddsTheExtensionAndAsksBeforeReplacing() {
    QFETCH(QStringList, existing);
    QFETCH(QStringList, typed);
    QFETCH(bool, allFiles);
    QFETCH(QStringList, answers);
    QFETCH(QString, picked);
    QFETCH(QStringList, questions);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& name : existing) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QtDialogs dialogs;
    dialogs.setOpenDialogFolder(dir.path().toStdString());
    QStringList asked;
    QStringList shownFirst; // the file name each dialog showed when it opened
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The timer goes on running because one save can show several windows in turn. The mark
        // sits on the window itself, so one already answered is left to close while the next is
        // still taken.
        if (modal == nullptr || !modal->isVisible() || modal->property("handled").toBool()) {
            return;
        }
        if (auto* d = qobject_cast<QFileDialog*>(modal)) {
            // Shown again with a name, the dialog selects that file in its list once the list
            // has been read. Typing into the focused name field takes that selection away;
            // text set by a program does not, so the test takes it away itself.
            auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const int waited = d->property("waited").toInt();
            if (name != nullptr && !name->text().isEmpty() && list != nullptr &&
                !list->selectionModel()->hasSelection() && waited < 200) {
                // Leaves the dialog unmarked and tries again at the next timeout. At 5 ms apiece
                // 200 tries make about a second, after which the test goes on without the
                // selection.
                d->setProperty("waited", waited + 1);
                return;
            }
        }
        modal->setProperty("handled", true);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked << box->text();
            // With no answers left the reply is No. An unexpected question therefore leads to
            // another dialog, which finds no name left to type and is cancelled, so a wrong result
            // ends in a failed check and not in an endless loop.
            const bool yes = !answers.isEmpty() && answers.takeFirst() == u"Yes";
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        } else if (auto* d = qobject_cast<QFileDialog*>(modal)) {
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name != nullptr);
            shownFirst << name->text();
            const QString text = typed.isEmpty() ? QString() : typed.takeFirst();
            if (text.isEmpty()) {
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                return;
            }
            if (allFiles) {
                // The second filter is the "(*.*)" one, which must not stop the extension from
                // being added.
                d->selectNameFilter(d->nameFilters().at(1));
            }
            d->findChild<QListView*>(QStringLiteral("listView"))->clearSelection();
            name->setText(text);
            QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(5);
    const std::string path = dialogs.saveFile(kSettingsFileFilter, kSettingsFileExtension);
    poll.stop();
    QCOMPARE(QString::fromStdString(path), picked.isEmpty() ? QString() : dir.filePath(picked));
    QCOMPARE(asked, questions);
    // Names left over would mean that the dialog was shown fewer times than the row expects.
    QVERIFY(typed.isEmpty());
    // Shown again after No, the dialog offers the name it was given.
    if (shownFirst.size() > 1) {
        // The name comes back with its extension, though only mygame was typed.
        QCOMPARE(shownFirst[1], QStringLiteral("mygame.cfg"));
    }
}

void MainWindowTest::nameFiltersFromPipePairs_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("settings files")
        << QString::fromLatin1(kSettingsFileFilter) << QStringList{"(*.cfg) (*.cfg)", "(*.*) (*)"};
    // The text is read in pairs, a name and then its patterns. Semicolons between patterns become
    // spaces, as Qt wants them, and "*.*" becomes "*".
    QTest::newRow("several patterns")
        << "Pictures|*.png;*.jpg|All|*.*" << QStringList{"Pictures (*.png *.jpg)", "All (*)"};
    QTest::newRow("a name without patterns is dropped") << "Only a name" << QStringList{};
    QTest::newRow("empty patterns mean every file") << "Any||" << QStringList{"Any (*)"};
}

void MainWindowTest::nameFiltersFromPipePairs() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(qtNameFilters(filter.toStdString()), expected);
}

void MainWindowTest::desktopPassesThePathAsOneArgument() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString opener = dir.filePath(QStringLiteral("opener"));
    const QString record = dir.filePath(QStringLiteral("args"));
    {
        QFile f(opener);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                    .arg(record)
                    .toUtf8());
        // Closing writes the script out in full before it is run; a program file still open for
        // writing can't be started on Linux.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QtDesktop desktop(opener);
    QVERIFY(desktop.isAvailable());
    // Spaces, a semicolon, a command substitution and quotes: a shell would split or run this
    // name. It must arrive as it is.
    const std::string path = dir.filePath(QStringLiteral("a folder; $(echo no) 'x'")).toStdString();
    QVERIFY(desktop.openFolder(path));
    // The opener is a separate process that openFolder() doesn't wait for, so the test waits for
    // its record, for up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile r(record);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(r.readAll()),
             QStringLiteral("1\n") + QString::fromStdString(path) + u'\n');

    QtDesktop missing(dir.filePath(QStringLiteral("no-such-opener")));
    QVERIFY(!missing.isAvailable());
    QVERIFY(!missing.openInEditor(path));
}

// A key event as the window system hands it to a window: the shortcut check of a press, its
// key press, or a key release, each with the native scan code (the X key code) and time.
void sendNativeKey(QWindow* window, QEvent::Type type, quint32 code, ulong time) {
    // X key codes 16 and 12: the keys 7 and 3.
    const int key = code == 16 ? Qt::Key_7 : Qt::Key_3;
    // A line edit inserts the event's text and not its key, so the text has to match for the digit
    // to appear.
    const QString text = code == 16 ? QStringLiteral("7") : QStringLiteral("3");
    QKeyEvent event(type, key, Qt::NoModifier, code, 0, 0, text);
    // The time, together with the key code, ties a key press to the shortcut check that came
    // before it. Two presses of the same key differ in it.
    event.setTimestamp(time);
    QCoreApplication::sendEvent(window, &event);
}

// Several key events come at once: the toolkit checks the presses for shortcuts as it takes
// them in, and hands out their key presses and the releases later. The gate asks about each
// event once, and drops the program's own (here the 7) from the window and its widgets.
void MainWindowTest::keyGateAsksOnceAboutEachKeyEvent() {
    Rig rig;
    rig.start();
    auto* edit = rig.widget<QLineEdit>("Text1");
    // Key events sent to the window go on to the widget with the focus, so the digit that passes
    // the gate ends up in the device id.
    edit->setFocus();
    edit->clear();
    QStringList asked;
    OwnKeyEventGate gate(
        [&](const OwnKeyEventGate::NativeKey& key) {
            asked << QStringLiteral("%1 %2").arg(key.press ? "press" : "release").arg(key.code);
            // True means the program sent the key itself, and the gate then drops it.
            return key.code == 16;
        },
        {});
    QWindow* window = rig.window->windowHandle();
    QVERIFY(window != nullptr);
    sendNativeKey(window, QEvent::ShortcutOverride, 16, 1);
    sendNativeKey(window, QEvent::ShortcutOverride, 12, 2);
    // Same code and time as the first shortcut check, so the gate uses the answer it already has
    // and `asked` doesn't grow. The releases had no check before them and are asked about on
    // arrival.
    sendNativeKey(window, QEvent::KeyPress, 16, 1);
    sendNativeKey(window, QEvent::KeyPress, 12, 2);
    sendNativeKey(window, QEvent::KeyRelease, 16, 3);
    sendNativeKey(window, QEvent::KeyRelease, 12, 3);
    QCOMPARE(asked, (QStringList{"press 16", "press 12", "release 16", "release 12"}));
    // The press and the release of the 7. Its shortcut check doesn't count as a third.
    QCOMPARE(gate.dropped(), std::uint64_t{2});
    // Had the 7 come through, the field would not read 3 alone.
    QCOMPARE(rig.form->shifter().settings().DeviceId, 3);
}

// The toolkit drops key events to a window that a box blocks, unseen by the gate: it hears
// the box open and close.
void MainWindowTest::keyGateHearsBoxesOpenAndClose() {
    Rig rig;
    rig.start();
    std::vector<bool> boxOpen; // at each word of the gate
    // The gate claims no key as its own here; this test is about the third callback, which notes
    // whether a box was open at the moment it was called.
    OwnKeyEventGate gate([](const OwnKeyEventGate::NativeKey&) { return false; }, {},
                         [&] { boxOpen.push_back(QApplication::activeModalWidget() != nullptr); });
    {
        BoxAnswerer answerer;
        clickButton(rig.widget<QPushButton>("Command4"));
        QCOMPARE(answerer.seen.size(), std::size_t{1});
    }
    QVERIFY(!boxOpen.empty());
    QVERIFY(boxOpen.front());
    // The last call comes when the box is no longer the active modal widget, so whoever listens
    // can tell the closing from the opening.
    QVERIFY(!boxOpen.back());
}

// What the program says of itself (another copy runs) comes with the information icon; the
// model's boxes keep none.
void MainWindowTest::informationBoxShowsTheIcon() {
    QtDialogs dialogs;
    BoxAnswerer answerer;
    // The text uses a carriage return for its line break; the box shows it as a line feed, as
    // checked below.
    dialogs.showInformation("Said.\r说了。");
    QCOMPARE(dialogs.messageBox("Asked.", MessageButtons::Ok, MessageAnswer::Ok),
             MessageAnswer::Ok);
    QCOMPARE(answerer.seen.size(), std::size_t{2});
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Information);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Trelvane"));
    QCOMPARE(answerer.seen[0].text, QString::fromUtf8("Said.\n说了。"));
    QCOMPARE(answerer.seen[0].buttons, QStringList{"OK"});
    QCOMPARE(answerer.seen[0].defaultButton, QStringLiteral("OK"));
    QCOMPARE(answerer.seen[1].icon, QMessageBox::NoIcon);
}

void MainWindowTest::aBoxDestroyedByAnotherClientAnswersItsDefault_data() {
    QTest::addColumn<bool>("yesNo");
    QTest::addColumn<bool>("yesByDefault");
    QTest::addColumn<int>("answer");
    // The test passes No as the default in this row, although the box has no such button. The
    // answer must still be OK, the one button there is.
    QTest::newRow("OK") << false << false << int(MessageAnswer::Ok);
    QTest::newRow("Yes/No, Yes by default") << true << true << int(MessageAnswer::Yes);
    QTest::newRow("Yes/No, No by default") << true << false << int(MessageAnswer::No);
}

// Another client destroying a box (the program's filter of the window system's events reports
// it) counts as the box's default answer, since no button of it can be pressed any more; a
// window of someone else's destroyed leaves the box open.
void MainWindowTest::aBoxDestroyedByAnotherClientAnswersItsDefault() {
    QFETCH(bool, yesNo);
    QFETCH(bool, yesByDefault);
    QFETCH(int, answer);
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    bool reported = false;
    bool stayedOpen = false;
    bool closedByReport = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Reached when the box outlived its report, or when the check below failed and left the
        // lambda early. Closing it lets messageBox() return, so the test fails instead of hanging.
        if (reported) {
            box->reject(); // the report did not close it: the test ends all the same
            return;
        }
        reported = true;
        // An id of 0 would mean that there is no window of the system's behind the box. The two
        // ids must differ, or the first report would already be about the box.
        QVERIFY(box->internalWinId() != 0 && box->internalWinId() != other.internalWinId());
        WindowGone::report(other.internalWinId());
        // Both results are read directly after their reports, so the box has to react within the
        // call. They are kept in variables because messageBox() is still waiting further up the
        // stack, and are checked once it returns.
        stayedOpen = box->isVisible();
        WindowGone::report(box->internalWinId());
        closedByReport = !box->isVisible();
    });
    poll.start(5);
    QtDialogs dialogs;
    const MessageAnswer got =
        dialogs.messageBox("Gone?", yesNo ? MessageButtons::YesNo : MessageButtons::Ok,
                           yesByDefault ? MessageAnswer::Yes : MessageAnswer::No);
    QVERIFY(stayedOpen);
    QVERIFY(closedByReport);
    QCOMPARE(int(got), answer);
}

} // namespace trelvane

// Makes a main() that creates the QApplication and then runs the slots. The generated code is
// included after it because the class is defined in this source and not in a header, so its
// definition must come first.
QTEST_MAIN(trelvane::MainWindowTest)
#include "MainWindowTest.moc"
