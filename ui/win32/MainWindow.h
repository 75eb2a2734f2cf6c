#pragma once

#include "ui/Form2.h"
#include "ui/ViewSync.h"
#include "ui/win32/Geometry.h"
#include "ui/win32/TickTimer.h"

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trelvane::win32 {

class ZoneMapControl;

// The main window drawn with Win32 from the window model Form2: child windows of the
// standard classes for the controls, the zone map painted in one piece, the menu bar from
// the model's, Timer1 on a waitable timer in the message loop, and repaints of only the
// areas whose revision changed, at most once per screen frame. Per-monitor DPI aware: places
// and sizes in twips become pixels at the window's DPI.
class MainWindow {
public:
    // Creates the window, hidden, with every control; the caller runs the start-up sequence
    // (Form2::load) and then shows the window.
    explicit MainWindow(Form2& form);
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    ~MainWindow();

    HWND hwnd() const { return m_hwnd; }
    // The window of a control: the group box for Frame4 and Frame2, the zone map for Frame1,
    // none for what the zone map paints (the zone labels and the marker).
    HWND controlWindow(ControlId id) const { return m_controls[indexOf(id)]; }
    ZoneMapControl& zoneMap() const { return *m_map; }
    // The control id and the menu command id the window gives them in WM_COMMAND.
    static int controlIdOf(ControlId id) { return kFirstControlId + static_cast<int>(id); }
    static int commandIdOf(CommandId id) { return kFirstCommandId + static_cast<int>(id); }
    // The control id of the model's status line at `index` (a static control at the foot of
    // the window; a click on one with details opens them).
    static int statusLineIdOf(std::size_t index) {
        return kFirstStatusLineId + static_cast<int>(index);
    }
    unsigned dpi() const { return m_dpi; }

    // Shows the window as the program was asked to (nCmdShow).
    void show(int showCommand);
    // Runs the message loop with Timer1 until the window is closed, or for `limit` at most;
    // the exit code that ended it (0 at the limit).
    int run(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // One expiry of Timer1: the model's tick, then a frame if the view changed and one is due.
    void tick();
    // Runs after every tick (for measuring).
    void setAfterTick(std::function<void()> afterTick) { m_afterTick = std::move(afterTick); }
    // Redraws now every area whose revision changed since the last drawing.
    void syncView();

    std::uint64_t tickCount() const { return m_ticks; }
    std::uint64_t frameCount() const { return m_sync.frameCount(); }
    std::chrono::milliseconds frameInterval() const { return m_sync.frameInterval(); }
    bool highResolutionTimer() const { return m_timer.highResolution(); }

private:
    static constexpr int kFirstControlId = 100;
    static constexpr int kFirstStatusLineId = 900;
    static constexpr int kFirstCommandId = 1000;
    static constexpr UINT_PTR kModalTickTimer = 1;

    // What was last given to a control's window, so that only changes reach it.
    struct Applied {
        bool valid = false;
        std::wstring text;
        PixelRect place;
        bool visible = false;
        bool enabled = false;
        bool checked = false;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void buildControls();
    void orderControls();
    void buildMenu(HMENU menu, const MenuItem& item);
    void makeFont();
    void applyArea(ViewArea area);
    void applyControl(ControlId id);
    void applyMenuChecks();
    void applyWindowSize();
    void showStatusLines();
    void placeStatusLines();
    // The status line `w` is, if it is one.
    std::optional<std::size_t> statusLineIndexOf(HWND w) const;
    void relayout();
    void scheduleFrame();
    void onCommand(WPARAM wParam, LPARAM lParam);
    LRESULT onControlColour(HDC dc, HWND control);
    void userClicked(ControlId id);
    void userEdited();
    void closeWindow();
    void releaseKeys();
    void measureFrameInterval();
    void focusFirstControl();
    // The device-id rule's move of the focus to the next control.
    void focusNext();
    void moveFocusAfter(HWND from);

    Form2& m_form;
    std::function<void()> m_afterTick;
    HWND m_hwnd = nullptr;
    HMENU m_menu = nullptr;
    HFONT m_font = nullptr;
    HFONT m_linkFont = nullptr;
    unsigned m_dpi = 96;
    std::unique_ptr<ZoneMapControl> m_map;
    std::array<HWND, kControlCount> m_controls{};
    std::array<HWND, kControlCount> m_containers{}; // the window that holds a frame's controls
    std::array<Applied, kControlCount> m_applied{};
    std::array<std::vector<ControlId>, kViewAreaCount> m_areaControls;
    std::array<HBRUSH, kControlCount> m_brushes{};
    // The model's status lines as shown, bottom one last.
    struct ShownStatusLine {
        HWND hwnd = nullptr;
        std::wstring text;
        bool details = false;
    };
    std::vector<ShownStatusLine> m_statusLines;
    int m_statusLineHeight = 16;
    TickTimer m_timer;
    ViewSync m_sync;
    std::optional<std::chrono::steady_clock::time_point> m_frameDue;
    bool m_settingText = false;
    bool m_running = false;
    bool m_closed = false;
    int m_modalLoops = 0;
    HWND m_lastFocus = nullptr;
    bool m_focusNextOnShow = false;
    bool m_movingFocus = false;
    HHOOK m_keyFilter = nullptr;
    std::uint64_t m_ticks = 0;
};

} // namespace trelvane::win32
