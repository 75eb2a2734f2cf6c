// trelvane [--folder DIR]: the shifter with its window.
#include "app/common/CommandLine.h"
#include "app/trelvane/AppFolder.h"
#include "app/trelvane/KeyOutputTroubles.h"
#include "app/trelvane/OwnKeyEventSources.h"
#include "platform/linux/AbnormalEnd.h"
#include "platform/linux/InstanceLock.h"
#include "platform/linux/LinuxBackends.h"
#include "platform/linux/QuitSignals.h"
#include "platform/linux/StopSignals.h"
#include "platform/linux/TimerFdTickSource.h"
#include "ui/Form2.h"
#include "ui/KeyOutputTexts.h"
#include "ui/ProgramTexts.h"
#include "ui/ShellText.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/QtDesktop.h"
#include "ui/qt/QtDialogs.h"
#include "ui/qt/WindowGone.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TRELVANE_VERSION
#define TRELVANE_VERSION "0"
#endif

namespace {

const char* const kNoWindowHint =
    "To run without a window, use trelvane-cli (for example: trelvane-cli --folder DIR "
    "SCRIPT; see README.md).\n"
    "无窗口运行请使用 trelvane-cli（例如：trelvane-cli --folder 目录 脚本；见 README.md）。\n";

bool nonEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// What Qt says while it starts the window system; shown only if it cannot.
std::string g_qtStartMessages;

void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    g_qtStartMessages += message.toStdString();
    g_qtStartMessages += '\n';
    if (type == QtFatalMsg) {
        std::cerr << "trelvane: the window system could not be started.\n"
                     "trelvane：无法启动窗口系统。\n"
                  << kNoWindowHint << "Details / 详情:\n"
                  << g_qtStartMessages;
        std::cerr.flush();
        ::_exit(1);
    }
}

// Hears from the X server that another client destroyed a window of the program (xdotool
// windowclose does; no toolkit event says so) and tells whoever watches that window.
class XcbWindowGone final : public QAbstractNativeEventFilter {
public:
    XcbWindowGone() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~XcbWindowGone() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    XcbWindowGone(const XcbWindowGone&) = delete;
    XcbWindowGone& operator=(const XcbWindowGone&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "xcb_generic_event_t" &&
            (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) ==
                XCB_DESTROY_NOTIFY) {
            trelvane::qt::WindowGone::report(
                static_cast<const xcb_destroy_notify_event_t*>(message)->window);
        }
        return false;
    }
};

// Says why this copy does not run, on standard error and, as the program is mostly started
// from a menu, in a box (with the information icon when `information`); the status to end
// with.
int sayWhyNotStarted(char* programName, const std::string& message, bool information) {
    std::cerr << "trelvane: " << trelvane::displayText(message) << '\n';
    int qtArgc = 1;
    char* qtArgv[] = {programName, nullptr};
    const QtMessageHandler previous = qInstallMessageHandler(startupMessageHandler);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    const XcbWindowGone windowGone;
    trelvane::qt::QtDialogs dialogs;
    if (information) {
        dialogs.showInformation(message);
    } else {
        dialogs.messageBox(message, trelvane::MessageButtons::Ok, trelvane::MessageAnswer::Ok);
    }
    return 1;
}

// Raises and activates the window and the box that waits for an answer over it, if any.
void bringToFront(QWidget& window) {
    QWidget* box = QApplication::activeModalWidget();
    for (QWidget* w : {window.isVisible() ? &window : nullptr, box}) {
        if (w != nullptr) {
            w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            w->raise();
            w->activateWindow();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    using namespace trelvane;
    const CommandLine line =
        parseCommandLine(Program::Window, std::vector<std::string>(argv, argv + argc));
    if (line.ask != CommandLine::Ask::Run) {
        const CommandLineAnswer answer = answerCommandLine(Program::Window, line, TRELVANE_VERSION);
        (answer.isError ? std::cerr : std::cout) << answer.text;
        return answer.status;
    }
    std::string folder = line.folder;

    // Qt aborts when it cannot reach a display: say so plainly before it tries.
    if (!nonEmpty("QT_QPA_PLATFORM") && !nonEmpty("DISPLAY") && !nonEmpty("WAYLAND_DISPLAY")) {
        std::cerr << "trelvane: no display to open the window on (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set).\n"
                     "trelvane：没有可以显示窗口的桌面（DISPLAY 和 WAYLAND_DISPLAY 均未设置）。\n"
                  << kNoWindowHint;
        return 1;
    }

    std::error_code ec;
    if (folder.empty()) {
        folder = defaultAppFolder();
        std::string error;
        if (!ensureFolder(folder, error)) {
            std::cerr << "trelvane: the program folder " << folder
                      << " cannot be created: " << error << "\n"
                      << "trelvane：无法创建程序目录 " << folder << "：" << error << "\n";
            return 1;
        }
    } else if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << "trelvane: " << folder << " is not a folder\n"
                  << "trelvane：" << folder << " 不是目录\n";
        return 2;
    }
    folder = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }

    // One copy per user: a second one would read the same stick and send every key twice.
    // It brings the first one's window to the front instead.
    const InstanceLock instance("trelvane");
    if (instance.state() == InstanceLock::State::HeldByAnother) {
        instance.askHolderToShow();
        return sayWhyNotStarted(argv[0], kAlreadyRunningMessage, true);
    }
    if (instance.state() == InstanceLock::State::Unavailable) {
        return sayWhyNotStarted(
            argv[0], noInstanceLockMessage(instance.problem().path, instance.problem().systemError),
            false);
    }

    // Before Qt and SDL start threads: XTest's watchdog is forked here.
    KeyOutputTroubles troubles;
    ChosenBackends backends = chooseLinuxBackends(troubles.sink());
    const KeyOutputNotice keyNotice = keyOutputNotice(backends.choice);
    auto* const xtestKeys = dynamic_cast<XTestKeyInjector*>(backends.keys.get());

    // Qt takes no options from our command line.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    const QtMessageHandler previous = qInstallMessageHandler(startupMessageHandler);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(previous);
    if (!g_qtStartMessages.empty()) {
        std::cerr << g_qtStartMessages;
    }
    QApplication::setApplicationName(QStringLiteral("trelvane"));
    const XcbWindowGone windowGone;

    for (const std::string& chosen : chosenBackendLines(backends.choice)) {
        std::cerr << "trelvane: " << chosen << '\n';
    }
    if (!keyNotice.status.empty()) {
        std::cerr << "trelvane: " << keyNotice.status << '\n';
    }
    qt::QtDialogs dialogs;
    qt::QtDesktop desktop;
    Form2 form(Form2Services{*backends.stick, *backends.keys, *backends.waiter, dialogs,
                             *backends.files, desktop, folder, nullptr, backends.shifter.get()});
    TimerFdTickSource ticks;
    qt::ShellOptions shellOptions;
    shellOptions.wake = backends.wake.get();
    shellOptions.ticks = &ticks;
    qt::MainWindow window(form, shellOptions);
    window.setBackendStatus(keyNotice.statusLine, keyNotice.status);
    const KeyOutputTroubles::Attachment troublesShown(troubles, form);
    // However the program ends, the keys it holds go up; and none of them acts on its window.
    const AbnormalEndRelease abnormalEnd([](void* f) { static_cast<Form2*>(f)->releaseHeldKeys(); },
                                         &form);
    const OwnKeyEventSources ownKeyEventSources(
        form.keyOutput(), dynamic_cast<EvdevKeyInjector*>(backends.keys.get()), window);

    // SIGINT, SIGTERM, SIGHUP and SIGQUIT close the window as the user would, from the event
    // loop, start-up boxes included.
    QuitSignals quitSignals;
    QSocketNotifier quitNotifier(quitSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&quitNotifier, &QSocketNotifier::activated, [&] {
        quitSignals.take();
        window.close();
        form.close();
        QCoreApplication::exit(0);
    });
    // Ctrl+Z (SIGTSTP), SIGTTIN and SIGTTOU: the keys go up before the program stops, or the
    // X server would repeat the gear key for as long as it is stopped.
    StopSignals stopSignals;
    QSocketNotifier stopNotifier(stopSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, [&] {
        if (const int signal = stopSignals.take()) {
            form.releaseHeldKeys();
            backends.keys->flush();
            std::cout.flush();
            std::cerr.flush();
            stopSignals.stop(signal);
        }
    });
    // A second start asks for the window.
    std::unique_ptr<QSocketNotifier> requestNotifier;
    if (instance.requestFd() >= 0) {
        requestNotifier =
            std::make_unique<QSocketNotifier>(instance.requestFd(), QSocketNotifier::Read);
        QObject::connect(requestNotifier.get(), &QSocketNotifier::activated, [&] {
            if (instance.takeRequests()) {
                bringToFront(window);
            }
        });
    }
    // XTest's watchdog killed on its own: the window says that a kill now leaves keys down.
    std::unique_ptr<QSocketNotifier> watchdogNotifier;
    if (xtestKeys != nullptr && xtestKeys->watchdogEndFd() >= 0) {
        watchdogNotifier =
            std::make_unique<QSocketNotifier>(xtestKeys->watchdogEndFd(), QSocketNotifier::Read);
        QObject::connect(watchdogNotifier.get(), &QSocketNotifier::activated, [&] {
            watchdogNotifier->setEnabled(false);
            if (!xtestKeys->checkWatchdog()) {
                watchdogNotifier->setEnabled(true);
            }
        });
    }

    // The start-up sequence, its message boxes included, runs before the window is shown.
    form.load();
    if (form.isClosed()) {
        return 0;
    }
    dialogs.setParent(&window);
    if (!keyNotice.message.empty()) {
        dialogs.messageBox(keyNotice.message, MessageButtons::Ok, MessageAnswer::Ok);
        if (form.isClosed()) {
            return 0;
        }
    }
    window.syncView();
    window.show();
    window.startTicking();
    const int status = QApplication::exec();
    form.close();
    return status;
}
