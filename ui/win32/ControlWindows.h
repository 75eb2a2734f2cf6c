// ControlWindows: the window's controls as child windows of the standard classes, built from
// the model's layout, and its menu bar.
#pragma once

#include "ui/Form2.h"
#include "ui/Pixels.h"

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace trelvane::win32 {

class ZoneMapControl;

// The text a window holds.
std::wstring windowText(HWND w);

// The menu bar as the model gives it; each command's id is ControlWindows::commandIdOf.
HMENU createMenuBar();

// Every control a window builds (ShellCore::controlsToBuild): a child window of a standard
// class each, the zone map painted in one piece, and for each frame a window of its own that
// holds the frame's controls above its group box. What the model last gave a control is kept,
// so that only changes reach its window.
class ControlWindows {
public:
    // The ids the window gives controls and menu commands in WM_COMMAND, and back.
    static int controlIdOf(ControlId id) { return kFirstControlId + static_cast<int>(id); }
    static int commandIdOf(CommandId id) { return kFirstCommandId + static_cast<int>(id); }
    static std::optional<ControlId> controlOf(int id);
    // IDOK and IDCANCEL from Enter and Escape are no command.
    static std::optional<CommandId> commandOf(int id);
    // Whether a control of this kind is a button, which tells its parent of clicks.
    static bool isButton(ControlKind kind);

    ControlWindows() = default;
    ControlWindows(const ControlWindows&) = delete;
    ControlWindows& operator=(const ControlWindows&) = delete;
    ~ControlWindows();

    // Builds the controls in `window` and stacks each holder's in the model's order: Tab and
    // the arrow keys follow it, and each run of option buttons is a group of its own.
    void build(HWND window, unsigned dpi, HFONT font);
    // The window of a control: the group box for a frame, the zone map for Frame1, none for
    // what the zone map paints.
    HWND window(ControlId id) const { return m_windows[indexOf(id)]; }
    ZoneMapControl& zoneMap() const { return *m_map; }

    // Brings the control's window to `state`; `hidden`: hidden whatever the state says.
    void apply(ControlId id, const ControlState& state, unsigned dpi, bool hidden);
    // Whether the model's rewrite of the text box is being set: no change typed by the user.
    bool settingText() const { return m_settingText; }
    // A new DPI: every control is placed again at the next apply().
    void setDpi(unsigned dpi);
    void setFont(HFONT font);
    // WM_CTLCOLORSTATIC for `control`: the model's colours, or the window's face.
    LRESULT colour(HDC dc, HWND control) const;

private:
    static constexpr int kFirstControlId = 100;
    static constexpr int kFirstCommandId = 1000;

    // What was last given to a control's window, so that only changes reach it.
    struct Applied {
        bool valid = false;
        std::wstring text;
        PixelRect place;
        bool visible = false;
        bool enabled = false;
    };

    void order();
    // The window that is placed, shown and hidden: a frame's own window, or the control's.
    HWND outerOf(std::size_t index) const {
        return m_containers[index] != nullptr ? m_containers[index] : m_windows[index];
    }

    std::array<HWND, kControlCount> m_windows{};
    std::array<HWND, kControlCount> m_containers{}; // the window that holds a frame's controls
    std::array<Applied, kControlCount> m_applied{};
    std::array<HBRUSH, kControlCount> m_brushes{};
    std::unique_ptr<ZoneMapControl> m_map;
    bool m_settingText = false;
};

} // namespace trelvane::win32
