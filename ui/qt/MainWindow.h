#pragma once

#include "ui/Form2.h"
#include "ui/ShellCore.h"
#include "ui/qt/StickWatch.h"
#include "ui/qt/TickTimer.h"
#include "ui/qt/WindowGone.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

class QAction;
class QLabel;
class QMenu;

namespace trelvane {
class TickSource;
}

namespace trelvane::qt {

class StatusLineBar;
class ZoneMapWidget;

struct ShellOptions : ShellCoreOptions {
    // Timer1's clock; null: a QTimer ticks.
    TickSource* ticks = nullptr;
};

// The main window drawn with Qt Widgets from the window model Form2 through the shell core:
// it builds the controls and menus once from the model's layout, hands the user's clicks,
// typing, menu choices and the close to the core, runs Timer1, and draws what the core
// gives it. A window that another client destroys closes the model and ends the event loop.
class MainWindow final : public QMainWindow, private ShellView {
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
    void tick() { m_core.tick(); }
    // Redraws now every area whose revision changed since the last drawing.
    void syncView() { m_core.syncView(); }
    // Hands the model why a backend cannot be used: a short line and the whole text. The
    // model's status lines are shown one under the other below the controls the window
    // shows, and hidden while there are none; a click on a line with details opens them.
    void setBackendStatus(const std::string& line, const std::string& details) {
        m_core.setBackendStatus(line, details);
    }
    // Sizes the window so that its outer height, frame and menu bar included, is the
    // model's window height; with status lines, the client area ends where the model puts
    // them and the window grows to hold them below.
    void applyWindowSize() override;
    // Another client destroyed the window: there is nothing left to close it with, so the
    // ticks stop, the model closes (its keys go up) and the event loop ends.
    void windowDestroyed();

    Form2& form() { return m_core.form(); }
    // The widget of a control; the zone map for Frame1 and nothing for its contents.
    QWidget* widgetOf(ControlId id) const { return m_widgets[indexOf(id)]; }
    ZoneMapWidget* zoneMap() const { return m_map; }
    QAction* actionOf(CommandId id) const { return m_actions[indexOf(id)]; }
    std::uint64_t tickCount() const { return m_core.tickCount(); }
    // Drawings of changed areas so far.
    std::uint64_t frameCount() const { return m_core.frameCount(); }
    std::chrono::milliseconds frameInterval() const { return m_core.frameInterval(); }
    const TickTimer& tickTimer() const { return m_timer; }

    // The labels of the status lines, in order; those past the lines shown are hidden.
    const std::vector<QLabel*>& statusLabels() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // ShellView
    void applyControl(ControlId id, const ControlState& state) override;
    void showZoneMap(const ZoneMapView& view, bool zonesChanged) override;
    void showCaption(const std::string& caption) override;
    void showStatusLines(const std::vector<StatusLine>& lines) override;
    void showMenuCheck(CommandId id, bool checked) override;
    void requestFrame(std::chrono::milliseconds delay) override;
    void cancelFrame() override;
    bool isShown() const override { return isVisible(); }
    void moveFocusAfter(std::optional<ControlId> from) override;
    void watchStick(int descriptor) override { m_stickWatch.watch(descriptor); }

    void buildControls();
    QWidget* buildControl(const ControlLayout& l, QWidget* parent);
    void buildMenu(QMenu* menu, const MenuItem& item);
    void buildTabOrder();

    ShellCore m_core;
    QWidget* m_client = nullptr;
    ZoneMapWidget* m_map = nullptr;
    std::array<QWidget*, kControlCount> m_widgets{};
    std::array<QAction*, kCommandCount> m_actions{};
    QMargins m_appliedFrame;
    bool m_statusShown = false;
    StatusLineBar* m_statusLines = nullptr;
    QTimer m_frameTimer;
    TickTimer m_timer;
    StickWatch m_stickWatch;
    WindowGone m_gone;
};

} // namespace trelvane::qt
