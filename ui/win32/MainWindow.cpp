#include "ui/win32/MainWindow.h"

#include "text/WideText.h"
#include "ui/Pixels.h"
#include "ui/win32/ZoneMapControl.h"

namespace trelvane::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"TrelvaneWindow";
// The icon of the program's resources; a window made by a program without it has the
// system's.
constexpr int kIconResource = 1;
// The frame interval where the screen does not say how often it refreshes.
constexpr std::chrono::milliseconds kDefaultFrameInterval{16};

void registerWindowClass(HINSTANCE instance, WNDPROC windowProc) {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                             0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    registered = true;
}

} // namespace

MainWindow::MainWindow(Form2& form, OwnKeyTest isOwnKey)
    : m_core(form, *this, coreOptions()), m_loop(m_core, std::move(isOwnKey)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerWindowClass(instance, &windowProc);
    m_menu = createMenuBar();
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const unsigned systemDpi = dpiOf(nullptr);
    // The system places the window; its size is set again once its monitor's DPI is known.
    CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, toWideShown(form.caption()).c_str(), style,
                    CW_USEDEFAULT, CW_USEDEFAULT, pixels(Form2::kWindowWidth, systemDpi),
                    pixels(form.windowHeight(), systemDpi), nullptr, m_menu, instance, this);
    if (m_hwnd == nullptr) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
        return;
    }
    m_loop.setWindow(m_hwnd);
    m_dpi = dpiOf(m_hwnd);
    m_fonts = Fonts(m_dpi, m_hwnd);
    m_controls.build(m_hwnd, m_dpi, m_fonts.text());
    m_core.start();
    measureFrameInterval();
}

MainWindow::~MainWindow() {
    if (m_hwnd != nullptr) {
        DestroyWindow(m_hwnd);
    }
}

// The window's own hooks are called through these, so that they may be set after the core
// was made.
ShellCoreOptions MainWindow::coreOptions() {
    ShellCoreOptions options;
    options.afterTick = [this] {
        if (m_afterTick) {
            m_afterTick();
        }
    };
    options.keyTargetOutranksUs = [this] { return m_keyTargetCheck && m_keyTargetCheck(); };
    return options;
}

HWND MainWindow::otherCopysWindow() {
    HWND main = nullptr;
    DWORD process = 0;
    while ((main = FindWindowExW(nullptr, main, kWindowClass, nullptr)) != nullptr) {
        GetWindowThreadProcessId(main, &process);
        if (process != GetCurrentProcessId()) {
            break;
        }
    }
    if (main == nullptr) {
        return nullptr;
    }
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    // Top-level windows come in their order on the screen, the top-most first.
    EnumWindows(
        [](HWND w, LPARAM data) {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == s->process && IsWindowVisible(w)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void MainWindow::applyControl(ControlId id, const ControlState& state) {
    m_controls.apply(id, state, m_dpi, m_status.hides(layoutOf(id), state));
}

void MainWindow::showZoneMap(const ZoneMapView& view, bool zonesChanged) {
    m_controls.zoneMap().showView(view, zonesChanged);
}

void MainWindow::showCaption(const std::string& caption) {
    SetWindowTextW(m_hwnd, toWideShown(caption).c_str());
}

void MainWindow::applyWindowSize() {
    const Form2& form = m_core.form();
    if (m_status.measure(m_hwnd, form, m_dpi)) {
        // The controls of the window itself from the status area's top down hide, or show again.
        for (const ControlLayout& l : formLayout()) {
            if (!l.parent) {
                applyControl(l.id, form.controlState(l.id));
            }
        }
    }
    const int width = pixels(Form2::kWindowWidth, m_dpi);
    const int height = m_status.outerHeight(form, m_dpi, m_fonts.statusLineHeight());
    if (IsIconic(m_hwnd)) {
        // Minimised: the size it comes back with.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (GetWindowPlacement(m_hwnd, &placement)) {
            RECT& normal = placement.rcNormalPosition;
            normal.right = normal.left + width;
            normal.bottom = normal.top + height;
            placement.showCmd = SW_SHOWMINNOACTIVE;
            SetWindowPlacement(m_hwnd, &placement);
        }
        return;
    }
    RECT r{};
    GetWindowRect(m_hwnd, &r);
    if (r.right - r.left != width || r.bottom - r.top != height) {
        SetWindowPos(m_hwnd, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void MainWindow::showStatusLines(const std::vector<StatusLine>& lines) {
    m_status.show(m_hwnd, lines, m_fonts);
    applyWindowSize();
    m_status.place(m_hwnd, m_dpi, m_fonts.statusLineHeight());
}

void MainWindow::showMenuCheck(CommandId id, bool checked) {
    CheckMenuItem(m_menu, static_cast<UINT>(commandIdOf(id)),
                  MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool MainWindow::isShown() const {
    return m_hwnd != nullptr && IsWindowVisible(m_hwnd);
}

void MainWindow::makeFonts() {
    Fonts fonts(m_dpi, m_hwnd);
    m_controls.setFont(fonts.text());
    m_status.setFonts(fonts);
    m_fonts = std::move(fonts); // the old ones go once nothing uses them
}

void MainWindow::onDpiChanged(unsigned dpi, const RECT& suggested) {
    m_dpi = dpi;
    makeFonts();
    m_controls.setDpi(m_dpi);
    m_core.redrawAll();
    SetWindowPos(m_hwnd, nullptr, suggested.left, suggested.top, pixels(Form2::kWindowWidth, m_dpi),
                 m_status.outerHeight(m_core.form(), m_dpi, m_fonts.statusLineHeight()),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    applyWindowSize(); // the frame and bars as they are at the new DPI
    measureFrameInterval();
}

void MainWindow::measureFrameInterval() {
    m_core.setFrameInterval(
        ShellCore::frameIntervalOf(refreshRateOf(m_hwnd), kDefaultFrameInterval));
}

void MainWindow::show(int showCommand) {
    ShowWindow(m_hwnd, showCommand);
    UpdateWindow(m_hwnd);
    measureFrameInterval();
    // The device-id rule may have moved the focus during start-up: the move is made now.
    if (!m_core.shown()) {
        focusFirstControl();
    }
}

void MainWindow::moveFocusAfter(std::optional<ControlId> from) {
    if (m_hwnd == nullptr) {
        return;
    }
    if (from) {
        moveFocusFrom(controlWindow(*from));
        return;
    }
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(m_hwnd, focus)) {
        moveFocusFrom(focus);
    } else if (m_lastFocus != nullptr && IsWindow(m_lastFocus) && IsChild(m_hwnd, m_lastFocus)) {
        // Another program is active: the move shows when the user comes back.
        if (HWND next = GetNextDlgTabItem(m_hwnd, m_lastFocus, FALSE); next != nullptr) {
            m_lastFocus = next;
        }
    }
}

// The next tab stop that is shown and enabled; an edit box that takes the focus has its text
// selected, as Tab leaves it.
void MainWindow::moveFocusFrom(HWND from) {
    HWND next = GetNextDlgTabItem(m_hwnd, from, FALSE);
    if (next == nullptr) {
        return;
    }
    // An option button that takes the focus tells its parent it was clicked: the move
    // changes no setting.
    m_movingFocus = true;
    SetFocus(next);
    m_movingFocus = false;
    if ((SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
        SendMessageW(next, EM_SETSEL, 0, -1);
    }
}

void MainWindow::focusFirstControl() {
    HWND first = GetNextDlgTabItem(m_hwnd, nullptr, FALSE);
    if (first != nullptr) {
        SetFocus(first);
    }
}

int MainWindow::run(std::optional<std::chrono::milliseconds> limit) {
    if (m_hwnd == nullptr) {
        return 1;
    }
    return m_loop.run(limit);
}

void MainWindow::onCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (lParam == 0) {
        // A menu item.
        if (const std::optional<CommandId> command = ControlWindows::commandOf(id)) {
            m_core.menu(*command);
        }
        return;
    }
    if (const auto line = m_status.indexOf(reinterpret_cast<HWND>(lParam))) {
        if (code == STN_CLICKED) {
            m_core.statusLineClicked(*line);
        }
        return;
    }
    const std::optional<ControlId> control = ControlWindows::controlOf(id);
    if (!control) {
        return;
    }
    const ControlKind kind = layoutOf(*control).kind;
    if (kind == ControlKind::TextBox && code == EN_CHANGE) {
        if (!m_controls.settingText()) {
            m_core.edit(toUtf8(windowText(controlWindow(*control))));
        }
    } else if (ControlWindows::isButton(kind) && code == BN_CLICKED && !m_movingFocus) {
        m_core.click(*control);
    }
}

void MainWindow::releaseKeys() {
    m_loop.stop();
    m_core.close(); // releases the keys the shifter holds down
}

void MainWindow::closeWindow() {
    if (m_closing) {
        return;
    }
    m_closing = true;
    releaseKeys();
    DestroyWindow(m_hwnd);
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(wParam, lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
        return m_controls.colour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            m_lastFocus = GetFocus();
        } else if (m_lastFocus != nullptr && IsWindow(m_lastFocus) &&
                   IsChild(m_hwnd, m_lastFocus)) {
            SetFocus(m_lastFocus);
        } else {
            focusFirstControl();
        }
        return 0;
    case MessageLoop::kNudgeMessage:
        m_loop.onNudge();
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DISPLAYCHANGE:
        measureFrameInterval();
        break;
    case WM_SYSCOLORCHANGE:
        InvalidateRect(m_hwnd, nullptr, TRUE);
        break;
    case WM_SIZE:
        m_status.place(m_hwnd, m_dpi, m_fonts.statusLineHeight());
        break;
    case WM_SETCURSOR:
        if (const auto line = m_status.indexOf(reinterpret_cast<HWND>(wParam));
            line && m_status.opensDetails(*line) && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_CLOSE:
        closeWindow();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // Logging off or shutting down: the program ends without WM_CLOSE.
        if (wParam != 0) {
            releaseKeys();
        }
        return 0;
    case WM_DESTROY:
        releaseKeys();
        if (m_loop.isRunning()) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_NCDESTROY: {
        HWND hwnd = m_hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        m_menu = nullptr; // destroyed with the window
        m_loop.setWindow(nullptr);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

} // namespace trelvane::win32
