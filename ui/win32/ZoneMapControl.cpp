/*
 * Draws a zone picture in a plain child window and keeps repaints small. A new view goes through
 * the picture holder, whose answer decides between redrawing the whole window and redrawing just
 * the marker's old and new places. Windows then sends a paint message, which the window procedure
 * passes to the object stored in the window's user data. Painting fills an off-screen bitmap and
 * copies the damaged part to the screen; a size change discards that bitmap. Pixel positions are
 * worked out from the view and the current DPI whenever they are needed, so no layout is stored.
 */
#include "ui/win32/ZoneMapControl.h"

#include "text/WideText.h"

#include <algorithm>

namespace trelvane::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TrelvaneZoneMap";

COLORREF colourOf(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// Right and bottom lie one past the last pixel, as GDI expects: left 10 with width 5 gives right
// 15, covering pixels 10 to 14.
RECT toRect(const PixelRect& r) {
    return RECT{r.left, r.top, r.left + r.width, r.top + r.height};
}

void registerClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW; // replaced per window once its object exists
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    // A failed registration leaves the flag false, so the next control tries again.
    registered = RegisterClassExW(&wc) != 0;
}

} // namespace

ZoneMapControl::ZoneMapControl(HWND parent, int id) {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    registerClass(instance);
    // The window starts with no size; messages sent during creation go to DefWindowProcW.
    m_hwnd = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
                             0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                             nullptr);
    if (m_hwnd != nullptr) {
        // The object pointer goes in before the procedure is swapped, so windowProc finds its
        // object from its first message on.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProc));
    }
}

ZoneMapControl::~ZoneMapControl() {
    dropBuffer();
    // The window is not destroyed here and may outlive the object, so it gets the default
    // procedure back and loses its pointer. IsWindow covers a window that is already gone, for
    // instance with its parent.
    if (m_hwnd != nullptr && IsWindow(m_hwnd)) {
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    }
}

void ZoneMapControl::setDpi(unsigned dpi) {
    m_dpi = dpi;
    if (m_hwnd != nullptr) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

void ZoneMapControl::setFont(HFONT font) {
    // The handle is borrowed: it is never deleted here and must stay valid while the control can
    // paint with it.
    m_font = font;
    if (m_hwnd != nullptr) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

void ZoneMapControl::showView(const ZoneMapView& view, bool zonesChanged) {
    // Read before take, since afterwards markerRect answers for the new picture.
    const PixelRect oldMarker = markerRect();
    if (m_picture.take(view, zonesChanged)) {
        const ZoneMapView& taken = m_picture.view();
        for (std::size_t i = 0; i < m_captions.size(); ++i) {
            // Converted once per accepted picture, so a repaint for a moved marker needs no text
            // conversion.
            m_captions[i] = toWideShown(taken.zones[i].caption);
        }
        m_markerCaption = toWideShown(taken.markerCaption);
        if (m_hwnd != nullptr) {
            InvalidateRect(m_hwnd, nullptr, FALSE);
        }
        return;
    }
    const PixelRect newMarker = markerRect();
    if (!(oldMarker == newMarker)) {
        invalidate(oldMarker);
        invalidate(newMarker);
    }
}

// The index is not checked: it must lie from 0 to kZoneCount - 1.
PixelRect ZoneMapControl::zoneRect(int zone) const {
    const ZoneRectView& z = m_picture.view().zones[static_cast<std::size_t>(zone)];
    return pixelRect(z.left, z.top, z.width, z.height, m_dpi);
}

PixelRect ZoneMapControl::markerRect() const {
    const ZoneMapView& view = m_picture.view();
    return pixelRect(view.markerLeft, view.markerTop, view.markerSize, view.markerSize, m_dpi);
}

bool ZoneMapControl::zoneDrawn(int zone) const {
    return m_picture.zoneDrawn(zone);
}

void ZoneMapControl::invalidate(const PixelRect& r) {
    if (m_hwnd == nullptr || r.width <= 0 || r.height <= 0) {
        return;
    }
    // A pixel to spare for the text's overhang.
    RECT area = toRect(r);
    InflateRect(&area, 1, 1);
    InvalidateRect(m_hwnd, &area, FALSE);
}

void ZoneMapControl::paint(HDC dc, const RECT& area) const {
    // The buffer's DC is kept between paints. Without the matching RestoreDC the clip areas would
    // keep narrowing each other, and the font would stay selected.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    const ZoneMapView& view = m_picture.view();
    HBRUSH background = CreateSolidBrush(colourOf(view.background));
    FillRect(dc, &area, background);
    DeleteObject(background);
    if (m_font != nullptr) {
        SelectObject(dc, m_font);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT unused{};
    for (int i = 0; i < kZoneCount; ++i) {
        if (!zoneDrawn(i)) {
            continue;
        }
        RECT r = toRect(zoneRect(i));
        if (!IntersectRect(&unused, &r, &area)) {
            continue; // most repaints are the marker's few pixels: no text to lay out
        }
        HBRUSH brush =
            CreateSolidBrush(colourOf(view.zones[static_cast<std::size_t>(i)].background));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        const std::wstring& caption = m_captions[static_cast<std::size_t>(i)];
        DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r,
                  DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Drawn last so that it lies over the zones.
    RECT marker = toRect(markerRect());
    if (IntersectRect(&unused, &marker, &area)) {
        SetTextColor(dc, colourOf(view.markerColour));
        DrawTextW(dc, m_markerCaption.c_str(), static_cast<int>(m_markerCaption.size()), &marker,
                  DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    }
    RestoreDC(dc, saved);
}

void ZoneMapControl::onPaint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    ++m_paints;
    RECT client{};
    GetClientRect(m_hwnd, &client);
    // The buffer is kept while the client size stays the same; if the bitmap could not be made,
    // the next paint tries again.
    if (m_buffer == nullptr || m_bufferSize.cx != client.right ||
        m_bufferSize.cy != client.bottom) {
        dropBuffer();
        m_bufferDc = CreateCompatibleDC(dc);
        // Made from the window's DC, because a fresh memory DC holds a monochrome bitmap and would
        // yield another. Sides are at least 1, but the true size is stored: a 0 by 20 client gets
        // a 1 by 20 bitmap and still matches at the next paint.
        m_buffer = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right),
                                          std::max<LONG>(1, client.bottom));
        m_oldBuffer = SelectObject(m_bufferDc, m_buffer);
        m_bufferSize = SIZE{client.right, client.bottom};
    }
    if (m_bufferDc != nullptr && m_buffer != nullptr) {
        // Only the damaged rectangle is drawn and copied; the rest of the buffer may be out of
        // date.
        paint(m_bufferDc, ps.rcPaint);
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, m_bufferDc, ps.rcPaint.left, ps.rcPaint.top,
               SRCCOPY);
    } else {
        // Without a buffer the picture goes straight to the screen, which may flicker but still
        // shows.
        paint(dc, ps.rcPaint);
    }
    EndPaint(m_hwnd, &ps);
}

void ZoneMapControl::dropBuffer() {
    if (m_bufferDc != nullptr) {
        // GDI does not delete a bitmap that is selected into a DC, so the original one goes back
        // first.
        SelectObject(m_bufferDc, m_oldBuffer);
        DeleteDC(m_bufferDc);
        m_bufferDc = nullptr;
    }
    if (m_buffer != nullptr) {
        DeleteObject(m_buffer);
        m_buffer = nullptr;
    }
    m_bufferSize = SIZE{};
}

LRESULT CALLBACK ZoneMapControl::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ZoneMapControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT ZoneMapControl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT:
        onPaint();
        return 0;
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(m_hwnd, &client);
        // Draws the whole client area onto the caller's DC, without the buffer and without
        // counting as a paint.
        paint(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_SIZE:
        dropBuffer();
        InvalidateRect(m_hwnd, nullptr, FALSE);
        break;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

} // namespace trelvane::win32
