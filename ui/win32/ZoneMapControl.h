#pragma once

#include "ui/Controls.h"
#include "ui/Pixels.h"
#include "ui/ShellCore.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace trelvane::win32 {

// The zone map Frame1 as one child window that paints the model's ZoneMapView: black, the
// zones from 0 at the bottom to 7 on top with their captions centred at their top in the
// window-text colour, the marker above them. It paints into a bitmap of its own first, so
// that nothing flickers, and a marker that moved repaints only the pixels it left and
// entered.
class ZoneMapControl {
public:
    // Creates the window as a child of `parent` with the control id `id`.
    ZoneMapControl(HWND parent, int id);
    ZoneMapControl(const ZoneMapControl&) = delete;
    ZoneMapControl& operator=(const ZoneMapControl&) = delete;
    ~ZoneMapControl();

    HWND hwnd() const { return m_hwnd; }
    void setDpi(unsigned dpi);
    void setFont(HFONT font);
    // Takes the picture; only the marker moved unless `zonesChanged`.
    void showView(const ZoneMapView& view, bool zonesChanged);
    // Draws the part `area` of the picture (in the window's pixels) onto `dc`.
    void paint(HDC dc, const RECT& area) const;
    // Where a zone and the marker stand, in the window's pixels.
    PixelRect zoneRect(int zone) const;
    PixelRect markerRect() const;
    // Whether a zone is drawn at all: shown, with a width and a height.
    bool zoneDrawn(int zone) const;
    std::uint64_t paintCount() const { return m_paints; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onPaint();
    void invalidate(const PixelRect& r);
    void dropBuffer();

    HWND m_hwnd = nullptr;
    unsigned m_dpi = 96;
    HFONT m_font = nullptr;
    ZoneMapPicture m_picture;
    // The picture's captions as drawn.
    std::array<std::wstring, kZoneCount> m_captions;
    std::wstring m_markerCaption;
    HDC m_bufferDc = nullptr;
    HBITMAP m_buffer = nullptr;
    HGDIOBJ m_oldBuffer = nullptr;
    SIZE m_bufferSize{};
    std::uint64_t m_paints = 0;
};

} // namespace trelvane::win32
