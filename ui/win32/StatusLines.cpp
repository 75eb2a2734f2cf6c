#include "ui/win32/StatusLines.h"

#include "text/WideText.h"
#include "ui/Pixels.h"

namespace trelvane::win32 {

void StatusLines::show(HWND window, const std::vector<StatusLine>& lines, const Fonts& fonts) {
    while (m_lines.size() > lines.size()) {
        DestroyWindow(m_lines.back().hwnd);
        m_lines.pop_back();
    }
    while (m_lines.size() < lines.size()) {
        const auto id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(idOf(m_lines.size())));
        // One line each, cut with an ellipsis rather than wrapped; clicks reach the window.
        HWND w = CreateWindowExW(0, L"STATIC", L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFTNOWORDWRAP |
                                     SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY | SS_ENDELLIPSIS,
                                 0, 0, 0, 0, window, id, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(fonts.text()), FALSE);
        m_lines.push_back(Line{w, {}, false});
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& shown = m_lines[i];
        std::wstring text = toWideShown(lines[i].text);
        const bool details = !lines[i].details.empty();
        if (text != shown.text) {
            SetWindowTextW(shown.hwnd, text.c_str());
            shown.text = std::move(text);
        }
        if (details != shown.details) {
            shown.details = details;
            SendMessageW(shown.hwnd, WM_SETFONT,
                         reinterpret_cast<WPARAM>(details ? fonts.link() : fonts.text()), TRUE);
        }
    }
}

void StatusLines::setFonts(const Fonts& fonts) {
    for (const Line& line : m_lines) {
        SendMessageW(line.hwnd, WM_SETFONT,
                     reinterpret_cast<WPARAM>(line.details ? fonts.link() : fonts.text()), FALSE);
    }
}

// The status lines lie below the controls the window shows, where the model puts them.
void StatusLines::place(HWND window, unsigned dpi, int lineHeight) const {
    RECT client{};
    GetClientRect(window, &client);
    const int margin = pixels(120, dpi);
    int top = pixels(m_top.value_or(0), dpi);
    for (const Line& line : m_lines) {
        SetWindowPos(line.hwnd, HWND_TOP, margin, top, client.right - 2 * margin, lineHeight,
                     SWP_NOACTIVATE);
        top += lineHeight;
    }
}

std::optional<std::size_t> StatusLines::indexOf(HWND w) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].hwnd == w) {
            return i;
        }
    }
    return std::nullopt;
}

bool StatusLines::measure(HWND window, const Form2& form, unsigned dpi) {
    if (!IsIconic(window)) {
        RECT outer{};
        RECT client{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &client);
        if (client.bottom > 0) {
            m_nonClient = static_cast<int>(outer.bottom - outer.top - client.bottom);
        }
    }
    std::optional<float> top;
    if (!m_lines.empty()) {
        top = form.statusAreaTop(static_cast<float>(pixelsToTwips(m_nonClient, dpi)));
    }
    if (top == m_top) {
        return false;
    }
    m_top = top;
    return true;
}

int StatusLines::outerHeight(const Form2& form, unsigned dpi, int lineHeight) const {
    // The window's height is its outer height, frame, title bar and menu bar included, which
    // is the size SetWindowPos sets. The status lines go below the controls the window shows,
    // and the window grows to hold them.
    if (!m_top) {
        return pixels(form.windowHeight(), dpi);
    }
    return m_nonClient + pixels(*m_top, dpi) + static_cast<int>(m_lines.size()) * lineHeight;
}

} // namespace trelvane::win32
