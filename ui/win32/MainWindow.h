#pragma once

#include "ui/Form2.h"
#include "ui/ShellCore.h"
#include "ui/win32/ControlWindows.h"
#include "ui/win32/DpiFonts.h"
#include "ui/win32/MessageLoop.h"
#include "ui/win32/StatusLines.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trelvane::win32 {

class ZoneMapControl;

// The main window drawn with Win32 from the window model Form2, through the shell core: child
// windows of the standard classes for the controls, the zone map painted in one piece, the
// menu bar from the model's, the status lines at its foot, and Timer1 on a waitable timer in
// the message loop. Per-monitor DPI aware: places and sizes in twips become pixels at the
// window's DPI.
class MainWindow final : public ShellView {
public:
    // Creates the window, hidden, with every control; `isOwnKey` tells the program's own key
    // events from the user's. The caller runs the start-up sequence (Form2::load) and then
    // shows the window.
    MainWindow(Form2& form, OwnKeyTest isOwnKey);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow() override;

    HWND hwnd() const { return m_hwnd; }
    // The window of a control: the group box for Frame4 and Frame2, the zone map for Frame1,
    // none for what the zone map paints (the zone labels and the marker).
    HWND controlWindow(ControlId id) const { return m_controls.window(id); }
    ZoneMapControl& zoneMap() const { return m_controls.zoneMap(); }
    // The control id and the menu command id the window gives them in WM_COMMAND.
    static int controlIdOf(ControlId id) { return ControlWindows::controlIdOf(id); }
    static int commandIdOf(CommandId id) { return ControlWindows::commandIdOf(id); }
    // The control id of the model's status line at `index` (a static control at the foot of
    // the window; a click on one with details opens them).
    static int statusLineIdOf(std::size_t index) { return StatusLines::idOf(index); }
    unsigned dpi() const { return m_dpi; }

    // The window to show of another copy of the program running in this session: its top-most
    // shown window (a box of its start-up sequence before its main window is shown); null
    // when there is no other copy or it shows nothing yet.
    static HWND otherCopysWindow();

    // Shows the window as the program was asked to (nCmdShow).
    void show(int showCommand);
    // Runs the message loop with Timer1 until the window is closed, or for `limit` at most;
    // the exit code that ended it (0 at the limit).
    int run(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // One expiry of Timer1: the model's tick, then a frame if the view changed and one is due.
    void tick() { m_core.tick(); }
    // Runs after every tick (for measuring).
    void setAfterTick(std::function<void()> afterTick) { m_afterTick = std::move(afterTick); }
    // Whether the program in front runs with higher rights than this one, so that Windows
    // drops the keys sent to it; asked after a tick, four times a second at most, and the
    // status line says so while it does. None (the default): never asked.
    void setKeyTargetCheck(std::function<bool()> outranksUs) {
        m_keyTargetCheck = std::move(outranksUs);
    }
    // Redraws now every area whose revision changed since the last drawing.
    void syncView() { m_core.syncView(); }

    std::uint64_t tickCount() const { return m_core.tickCount(); }
    std::uint64_t frameCount() const { return m_core.frameCount(); }
    std::chrono::milliseconds frameInterval() const { return m_core.frameInterval(); }
    bool highResolutionTimer() const { return m_loop.highResolutionTimer(); }

    // What the shell core has drawn.
    void applyControl(ControlId id, const ControlState& state) override;
    void showZoneMap(const ZoneMapView& view, bool zonesChanged) override;
    void showCaption(const std::string& caption) override;
    void applyWindowSize() override;
    void showStatusLines(const std::vector<StatusLine>& lines) override;
    void showMenuCheck(CommandId id, bool checked) override;
    // The message loop asks ShellCore::frameDue() itself.
    void requestFrame(std::chrono::milliseconds) override {}
    void cancelFrame() override {}
    bool isShown() const override;
    void moveFocusAfter(std::optional<ControlId> from) override;
    // The loop ticks on Timer1 alone.
    void watchStick(int) override {}

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    ShellCoreOptions coreOptions();
    void makeFonts();
    void onDpiChanged(unsigned dpi, const RECT& suggested);
    void onCommand(WPARAM wParam, LPARAM lParam);
    void closeWindow();
    void releaseKeys();
    void measureFrameInterval();
    void focusFirstControl();
    // Where Tab would take the focus from `from`.
    void moveFocusFrom(HWND from);

    std::function<void()> m_afterTick;
    std::function<bool()> m_keyTargetCheck;
    ShellCore m_core;
    MessageLoop m_loop;
    HWND m_hwnd = nullptr;
    HMENU m_menu = nullptr;
    unsigned m_dpi = 96;
    Fonts m_fonts;
    ControlWindows m_controls;
    StatusLines m_status;
    HWND m_lastFocus = nullptr;
    bool m_movingFocus = false;
    bool m_closing = false;
};

} // namespace trelvane::win32
