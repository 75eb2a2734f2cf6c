// DpiFonts: what the window takes from the monitor it is on: its DPI, the font at that DPI,
// and how often the screen refreshes.
#pragma once

#include <windows.h>

#include <utility>

namespace trelvane::win32 {

// The DPI of the monitor `window` is on; the system's when `window` is null or the system
// has one DPI for every monitor.
unsigned dpiOf(HWND window);

// How many times a second the monitor `window` is on refreshes; 0 when the system does not
// say, or says the hardware's default rate.
double refreshRateOf(HWND window);

// The window's fonts at one DPI: the system's message font in the design's size, the same
// underlined for status lines that open their details, and the height of one status line.
class Fonts {
public:
    Fonts() = default;
    // Made for `dpi`; the status line is measured on `window`.
    Fonts(unsigned dpi, HWND window);
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    Fonts(Fonts&& other) noexcept { *this = std::move(other); }
    // Deletes the fonts it held: the windows that used them have the new ones by then.
    Fonts& operator=(Fonts&& other) noexcept;
    ~Fonts() { release(); }

    HFONT text() const { return m_text; }
    HFONT link() const { return m_link; }
    // One line of the text font with a little room above and below, in pixels.
    int statusLineHeight() const { return m_statusLineHeight; }

private:
    void release();

    HFONT m_text = nullptr;
    HFONT m_link = nullptr;
    int m_statusLineHeight = 16;
};

} // namespace trelvane::win32
