// StatusLines: the model's status lines at the foot of the window, and where they begin.
#pragma once

#include "ui/Form2.h"
#include "ui/win32/DpiFonts.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trelvane::win32 {

// The status lines as static controls of the window, one line each, stacked below the
// controls the window shows; the window grows to hold them.
class StatusLines {
public:
    // The control id of the line at `index`.
    static int idOf(std::size_t index) { return kFirstId + static_cast<int>(index); }

    // Shows `lines` in `window`, top one first: a control for each, underlined when it opens
    // its details.
    void show(HWND window, const std::vector<StatusLine>& lines, const Fonts& fonts);
    // The lines in the fonts of a new DPI.
    void setFonts(const Fonts& fonts);
    // Places the lines in `window` from where the status area begins down.
    void place(HWND window, unsigned dpi, int lineHeight) const;
    // The line `w` is, if it is one.
    std::optional<std::size_t> indexOf(HWND w) const;
    // Whether the line at `index` opens its details when clicked.
    bool opensDetails(std::size_t index) const { return m_lines[index].details; }

    // Measures what the frame, title bar and menu bar of `window` take and asks the model
    // where the status area begins; true when that changed.
    bool measure(HWND window, const Form2& form, unsigned dpi);
    // Whether the status area hides the control: one of the window's own from the area's top
    // down would lie under the lines, and the window ends there.
    bool hides(const ControlLayout& layout, const ControlState& state) const {
        return !layout.parent && m_top && state.top >= *m_top;
    }
    // The window's outer height, frame, title bar and menu bar included: the model's, or down
    // to the last status line.
    int outerHeight(const Form2& form, unsigned dpi, int lineHeight) const;

private:
    static constexpr int kFirstId = 900;

    // One line as shown.
    struct Line {
        HWND hwnd = nullptr;
        std::wstring text;
        bool details = false;
    };

    std::vector<Line> m_lines;
    std::optional<float> m_top; // twips from the client area's top; none: no lines
    int m_nonClient = 0;        // pixels of the outer height the frame, title bar and menu bar take
};

} // namespace trelvane::win32
