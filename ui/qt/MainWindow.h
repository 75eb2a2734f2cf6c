#pragma once

#include "ui/Form2.h"
#include "ui/ViewSync.h"
#include "ui/WakeSource.h"
#include "ui/qt/TickTimer.h"
#include "ui/qt/WindowGone.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QSocketNotifier;
class QMenu;

namespace trelvane {
class TickSource;
}

namespace trelvane::qt {

class ZoneMapWidget;

struct ShellOptions {
    // Run after every tick (the latency bench notes when the tick ended).
    std::function<void()> afterTick;
    // Runs a tick the moment the stick reports, besides Timer1's. May be null.
    WakeSource* wake = nullptr;
    // Timer1's clock; null: a QTimer ticks.
    TickSource* ticks = nullptr;
};

// The main window drawn with Qt Widgets from the window model Form2: it builds the
// controls and menus once from the model's layout, forwards the user's clicks, typing,
// menu choices and the close, runs Timer1, and redraws the areas whose revision changed,
// at most once per screen frame. A window that another client destroys closes the model and
// ends the event loop.
class MainWindow final : public QMainWindow {
public:
    explicit MainWindow(Form2& form, ShellOptions options = {}, QWidget* parent = nullptr);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    // Starts Timer1; false when it fell back to a QTimer. Tests hold it still with a long
    // period.
    bool startTicking(
        std::chrono::microseconds period = std::chrono::milliseconds(Form2::kTimerIntervalMs));
    void stopTicking();
    // One expiry of Timer1: the model's tick, the per-tick hook, and a frame if the view
    // changed.
    void tick();
    // Redraws now every area whose revision changed since the last drawing.
    void syncView();
    // Hands the model why a backend cannot be used: a short line and the whole text. The
    // model's status lines are shown one under the other below the controls the window
    // shows, and hidden while there are none; a click on a line with details opens them.
    void setBackendStatus(const std::string& line, const std::string& details);
    // Sizes the window so that its outer height, frame and menu bar included, is the
    // model's window height; with status lines, the client area ends where the model puts
    // them and the window grows to hold them below.
    void applyWindowSize();
    // Another client destroyed the window: there is nothing left to close it with, so the
    // ticks stop, the model closes (its keys go up) and the event loop ends.
    void windowDestroyed();

    Form2& form() { return m_form; }
    // The widget of a control; the zone map for Frame1 and nothing for its contents.
    QWidget* widgetOf(ControlId id) const { return m_widgets[indexOf(id)]; }
    ZoneMapWidget* zoneMap() const { return m_map; }
    QAction* actionOf(CommandId id) const { return m_actions[indexOf(id)]; }
    std::uint64_t tickCount() const { return m_ticks; }
    // Drawings of changed areas so far.
    std::uint64_t frameCount() const { return m_sync.frameCount(); }
    std::chrono::milliseconds frameInterval() const { return m_sync.frameInterval(); }
    const TickTimer& tickTimer() const { return m_timer; }

    // The labels of the status lines, in order; those past the lines shown are hidden.
    const std::vector<QLabel*>& statusLabels() const { return m_statusLabels; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildControls();
    void buildMenu(QMenu* menu, const MenuItem& item);
    void buildTabOrder();
    void applyArea(ViewArea area);
    void applyControl(ControlId id);
    void applyMenuChecks();
    void scheduleFrame();
    void afterUserEvent();
    void userClicked(ControlId id);
    void userEdited(const QString& text);
    void showNotices();
    // Watches the wake-up source that stands for the stick the device id reads now.
    void followWake();
    void onWake();
    // Runs the tick of a stick report that is waiting: when the node wakes the loop, and
    // before a paint.
    void tickOnWaitingReport();
    // The device-id rule's move of the focus to the next control.
    void focusNext();

    Form2& m_form;
    ShellOptions m_options;
    QWidget* m_client = nullptr;
    ZoneMapWidget* m_map = nullptr;
    std::array<QWidget*, kControlCount> m_widgets{};
    std::array<QAction*, kCommandCount> m_actions{};
    std::array<std::vector<ControlId>, kViewAreaCount> m_areaControls;
    TickTimer m_timer;
    QTimer m_frameTimer;
    ViewSync m_sync;
    QMargins m_appliedFrame;
    bool m_statusShown = false;
    QWidget* m_statusLines = nullptr;
    std::vector<QLabel*> m_statusLabels;
    bool m_focusNextOnShow = false;
    std::unique_ptr<QSocketNotifier> m_wakeNotifier;
    std::uint64_t m_ticks = 0;
    WindowGone m_gone;
};

} // namespace trelvane::qt
