#include "ui/win32/ControlWindows.h"

#include "text/WideText.h"
#include "ui/ShellCore.h"
#include "ui/ShellText.h"
#include "ui/win32/ZoneMapControl.h"

#include <vector>

namespace trelvane::win32 {

namespace {

constexpr const wchar_t* kFrameClass = L"TrelvaneFrame";

COLORREF colourOf(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// The window class and style of a control of this kind.
const wchar_t* classOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::Label:
        return L"STATIC";
    case ControlKind::TextBox:
        return L"EDIT";
    default:
        return L"BUTTON";
    }
}

DWORD styleOf(const ControlLayout& l) {
    switch (l.kind) {
    case ControlKind::Frame:
        return BS_GROUPBOX;
    case ControlKind::Label:
        // Captions are text, and "&" in them is an ampersand.
        return (l.centred ? SS_CENTER : SS_LEFT) | SS_NOPREFIX;
    case ControlKind::TextBox:
        return ES_LEFT | ES_AUTOHSCROLL;
    case ControlKind::CheckBox:
        return BS_CHECKBOX; // not automatic: the model decides
    case ControlKind::ToggleButton:
        return BS_CHECKBOX | BS_PUSHLIKE;
    case ControlKind::OptionButton:
        return BS_RADIOBUTTON;
    case ControlKind::PushButton:
        return BS_PUSHBUTTON;
    }
    return 0;
}

// A frame's window hands what its controls tell their parent on to the main window.
LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
        return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void registerFrameClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW frame{};
    frame.cbSize = sizeof frame;
    frame.lpfnWndProc = frameProc;
    frame.hInstance = instance;
    frame.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frame.lpszClassName = kFrameClass;
    RegisterClassExW(&frame);
    registered = true;
}

void appendMenu(HMENU menu, const MenuItem& item) {
    for (const MenuItem& child : item.children) {
        if (child.isSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring caption = toWideShown(toolkitMenuCaption(child.caption));
        if (!child.children.empty()) {
            HMENU popup = CreatePopupMenu();
            appendMenu(popup, child);
            AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                        caption.c_str());
        } else {
            const UINT_PTR id =
                child.command ? static_cast<UINT_PTR>(ControlWindows::commandIdOf(*child.command))
                              : 0;
            AppendMenuW(menu, MF_STRING, id, caption.c_str());
        }
    }
}

void setTextBoxMargins(HWND w) {
    // The box is two characters wide: the font's usual margins would hide them.
    SendMessageW(w, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
}

} // namespace

std::wstring windowText(HWND w) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return text;
}

HMENU createMenuBar() {
    HMENU bar = CreateMenu();
    for (const MenuItem& top : Form2::menuBar()) {
        HMENU popup = CreatePopupMenu();
        appendMenu(popup, top);
        AppendMenuW(bar, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                    toWideShown(toolkitMenuCaption(top.caption)).c_str());
    }
    return bar;
}

std::optional<ControlId> ControlWindows::controlOf(int id) {
    const int control = id - kFirstControlId;
    if (control < 0 || control >= static_cast<int>(kControlCount)) {
        return std::nullopt;
    }
    return static_cast<ControlId>(control);
}

std::optional<CommandId> ControlWindows::commandOf(int id) {
    const int command = id - kFirstCommandId;
    if (command < 0 || command >= static_cast<int>(kCommandCount)) {
        return std::nullopt;
    }
    return static_cast<CommandId>(command);
}

bool ControlWindows::isButton(ControlKind kind) {
    return kind == ControlKind::CheckBox || kind == ControlKind::ToggleButton ||
           kind == ControlKind::OptionButton || kind == ControlKind::PushButton;
}

ControlWindows::~ControlWindows() {
    m_map.reset();
    for (HBRUSH& brush : m_brushes) {
        if (brush != nullptr) {
            DeleteObject(brush);
            brush = nullptr;
        }
    }
}

void ControlWindows::build(HWND window, unsigned dpi, HFONT font) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerFrameClass(instance);
    for (ControlId id : ShellCore::controlsToBuild()) {
        const ControlLayout& l = layoutOf(id);
        const std::size_t i = indexOf(id);
        HWND parent = l.parent ? m_containers[indexOf(*l.parent)] : window;
        const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlIdOf(id)));
        if (id == ControlId::Frame1) {
            m_map = std::make_unique<ZoneMapControl>(parent, controlIdOf(id));
            m_map->setDpi(dpi);
            m_map->setFont(font);
            m_windows[i] = m_map->hwnd();
            continue;
        }
        if (l.kind == ControlKind::Frame) {
            // A frame holds its controls: a window of its own with the group box at the
            // bottom of its stack. The group box paints no inside, so the frame's window
            // paints under it: it does not clip its children.
            parent = CreateWindowExW(WS_EX_CONTROLPARENT, kFrameClass, L"",
                                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                                     nullptr, instance, nullptr);
            m_containers[i] = parent;
        }
        // A group box stays shown; its frame's window is what is shown or hidden.
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | styleOf(l) |
                      (l.kind == ControlKind::Frame ? WS_VISIBLE : 0);
        if (l.tabIndex >= 0) {
            style |= WS_TABSTOP;
        }
        const DWORD exStyle = l.kind == ControlKind::TextBox ? WS_EX_CLIENTEDGE : 0;
        HWND w = CreateWindowExW(exStyle, classOf(l.kind), L"", style, 0, 0, 0, 0, parent, menuId,
                                 instance, nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (l.kind == ControlKind::TextBox) {
            setTextBoxMargins(w);
        }
        m_windows[i] = w;
        if (l.background && !l.transparent) {
            m_brushes[i] = CreateSolidBrush(colourOf(*l.background));
        }
    }
    order();
}

// Tab and arrow keys follow each window's stack of controls: the stack is put in the tab
// order, and each run of option buttons is a group of its own.
void ControlWindows::order() {
    std::vector<std::optional<ControlId>> holders{std::nullopt};
    for (ControlId holder : ShellCore::holders()) {
        holders.emplace_back(holder);
    }
    for (const std::optional<ControlId>& holder : holders) {
        std::vector<HWND> stack;
        for (const ShellCore::StackEntry& entry : ShellCore::stackOf(holder)) {
            const bool frame =
                layoutOf(entry.id).kind == ControlKind::Frame && entry.id != ControlId::Frame1;
            HWND w = frame ? m_containers[indexOf(entry.id)] : m_windows[indexOf(entry.id)];
            if (w == nullptr) {
                continue;
            }
            LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
            style =
                entry.startsGroup ? (style | WS_GROUP) : (style & ~static_cast<LONG_PTR>(WS_GROUP));
            SetWindowLongPtrW(w, GWL_STYLE, style);
            stack.push_back(w);
        }
        if (holder) {
            stack.push_back(m_windows[indexOf(*holder)]); // the group box, under everything
        }
        for (HWND w : stack) {
            SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

void ControlWindows::apply(ControlId id, const ControlState& s, unsigned dpi, bool hidden) {
    const std::size_t i = indexOf(id);
    HWND w = m_windows[i];
    if (w == nullptr) {
        return;
    }
    const ControlLayout& l = layoutOf(id);
    Applied& a = m_applied[i];
    const PixelRect place = pixelRect(s.left, s.top, s.width, s.height, dpi);
    if (!a.valid || !(place == a.place)) {
        HWND outer = outerOf(i);
        SetWindowPos(outer, nullptr, place.left, place.top, place.width, place.height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (outer != w) {
            SetWindowPos(w, nullptr, 0, 0, place.width, place.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        a.place = place;
    }
    if (id != ControlId::Frame1) {
        if (l.kind == ControlKind::TextBox) {
            // What the user typed is in the box, not in `a`: compare with the box itself.
            const std::wstring text = toWideShown(s.caption);
            if (windowText(w) != text) {
                // The model's rewrite is no change typed by the user.
                m_settingText = true;
                SetWindowTextW(w, text.c_str());
                m_settingText = false;
                if (GetFocus() == w) {
                    const auto end = static_cast<WPARAM>(text.size());
                    SendMessageW(w, EM_SETSEL, end, static_cast<LPARAM>(end));
                }
            }
        } else {
            std::wstring text = toWideShown(displayText(s.caption));
            if (!a.valid || text != a.text) {
                SetWindowTextW(w, text.c_str());
                a.text = std::move(text);
            }
        }
    }
    if (isButton(l.kind) && l.kind != ControlKind::PushButton) {
        const bool checked = l.kind == ControlKind::OptionButton ? s.selected : s.checked;
        const bool shown = SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (checked != shown) {
            SendMessageW(w, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
    if (id != ControlId::Frame1 && (!a.valid || s.enabled != a.enabled)) {
        EnableWindow(w, s.enabled ? TRUE : FALSE);
        a.enabled = s.enabled;
    }
    const bool visible = s.visible && !hidden;
    if (!a.valid || visible != a.visible) {
        ShowWindow(outerOf(i), visible ? SW_SHOWNA : SW_HIDE);
        a.visible = visible;
    }
    a.valid = true;
}

void ControlWindows::setDpi(unsigned dpi) {
    for (Applied& a : m_applied) {
        a.valid = false;
    }
    if (m_map) {
        m_map->setDpi(dpi);
    }
}

void ControlWindows::setFont(HFONT font) {
    for (HWND w : m_windows) {
        if (w != nullptr) {
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    if (HWND edit = window(ControlId::Text1); edit != nullptr) {
        setTextBoxMargins(edit);
    }
    if (m_map) {
        m_map->setFont(font);
    }
}

LRESULT ControlWindows::colour(HDC dc, HWND control) const {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const std::optional<ControlId> id = controlOf(GetDlgCtrlID(control));
    if (!id) {
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    const ControlLayout& l = layoutOf(*id);
    if (l.foreground) {
        SetTextColor(dc, colourOf(*l.foreground));
    }
    if (HBRUSH brush = m_brushes[indexOf(*id)]; brush != nullptr) {
        SetBkColor(dc, colourOf(*l.background));
        return reinterpret_cast<LRESULT>(brush);
    }
    if (l.transparent) {
        // What lies under it is the window's plain face colour.
        SetBkMode(dc, TRANSPARENT);
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

} // namespace trelvane::win32
