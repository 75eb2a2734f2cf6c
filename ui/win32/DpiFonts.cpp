#include "ui/win32/DpiFonts.h"

#include <utility>

namespace trelvane::win32 {

namespace {

// The controls were placed for an 8-point font.
constexpr int kDesignPointSize = 8;

// Functions of newer systems, looked up so that the program also starts where they are
// missing; their absence means one DPI for every monitor.
template <typename Function> Function user32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC found = user32 == nullptr ? nullptr : GetProcAddress(user32, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// The system's message font, in the design's size at `dpi`.
HFONT createFont(unsigned dpi, bool underlined) {
    using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi =
        user32Function<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const bool found =
        forDpi != nullptr
            ? forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != 0
            : SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != 0;
    LOGFONTW font = metrics.lfMessageFont;
    if (!found) {
        font = LOGFONTW{};
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(font.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    }
    font.lfHeight = -MulDiv(kDesignPointSize, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    font.lfUnderline = underlined ? TRUE : FALSE;
    return CreateFontIndirectW(&font);
}

} // namespace

unsigned dpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && window != nullptr) {
        if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

double refreshRateOf(HWND window) {
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info) ||
        !EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode)) {
        return 0;
    }
    return mode.dmDisplayFrequency;
}

Fonts::Fonts(unsigned dpi, HWND window)
    : m_text(createFont(dpi, false)),
      // A status line that opens its details is underlined, as a link.
      m_link(createFont(dpi, true)) {
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, m_text);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    m_statusLineHeight = metrics.tmHeight + MulDiv(4, static_cast<int>(dpi), 96);
}

Fonts& Fonts::operator=(Fonts&& other) noexcept {
    if (this != &other) {
        release();
        m_text = std::exchange(other.m_text, nullptr);
        m_link = std::exchange(other.m_link, nullptr);
        m_statusLineHeight = other.m_statusLineHeight;
    }
    return *this;
}

void Fonts::release() {
    for (HFONT font : {m_text, m_link}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    m_text = nullptr;
    m_link = nullptr;
}

} // namespace trelvane::win32
