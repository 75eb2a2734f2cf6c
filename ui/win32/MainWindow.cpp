#include "ui/win32/MainWindow.h"

#include "platform/windows/WinKeyInjector.h"
#include "text/WideText.h"
#include "ui/KeyOutputTexts.h"
#include "ui/ShellText.h"
#include "ui/win32/ZoneMapControl.h"

#include <algorithm>
#include <climits>

namespace trelvane::win32 {

namespace {

constexpr const wchar_t* kWindowClass = L"TrelvaneWindow";
constexpr const wchar_t* kFrameClass = L"TrelvaneFrame";
// The icon of the program's resources; a window made by a program without it has the
// system's.
constexpr int kIconResource = 1;
// The controls were placed for an 8-point font.
constexpr int kDesignPointSize = 8;

using Clock = std::chrono::steady_clock;

// Functions of newer systems, looked up so that the program also starts where they are
// missing; their absence means one DPI for every monitor.
template <typename Function> Function user32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC found = user32 == nullptr ? nullptr : GetProcAddress(user32, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

unsigned dpiOf(HWND hwnd) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow != nullptr && hwnd != nullptr) {
        if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The system's message font, in the design's size at `dpi`.
HFONT createFont(unsigned dpi, bool underlined = false) {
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

COLORREF colourOf(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

bool isButton(ControlKind kind) {
    return kind == ControlKind::CheckBox || kind == ControlKind::ToggleButton ||
           kind == ControlKind::OptionButton || kind == ControlKind::PushButton;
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

void registerClasses(HINSTANCE instance, WNDPROC windowProc, WNDPROC frameProc) {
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

// The controls a window holds directly: the top level's, or a frame's.
std::vector<ControlId> childrenOf(std::optional<ControlId> parent) {
    std::vector<ControlId> out;
    for (const ControlLayout& l : formLayout()) {
        if (l.parent == parent) {
            out.push_back(l.id);
        }
    }
    return out;
}

// Where a control stands in its window's tab order; a frame stands where its first control
// does, and what takes no focus stands after everything that does.
int tabKeyOf(ControlId id) {
    const ControlLayout& l = layoutOf(id);
    if (l.tabIndex >= 0) {
        return l.tabIndex;
    }
    if (l.kind == ControlKind::Frame) {
        int first = INT_MAX;
        for (ControlId child : childrenOf(id)) {
            if (const int key = layoutOf(child).tabIndex; key >= 0) {
                first = std::min(first, key);
            }
        }
        return first;
    }
    return INT_MAX;
}

// A key event of this program's own output. No control of the window acts on one: the gear
// key would type into the focused field. The key still goes out to the system.
bool isOwnKey(const MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return static_cast<std::uintptr_t>(GetMessageExtraInfo()) == WinKeyInjector::kInjectedTag;
    default:
        return false;
    }
}

// The loops that the system runs for the window (message boxes, file dialogs, menus, moving)
// pass each message through the thread's message filter first: our own keys end there.
LRESULT CALLBACK ownKeyFilter(int code, WPARAM wParam, LPARAM lParam) {
    if (code >= 0 && isOwnKey(*reinterpret_cast<const MSG*>(lParam))) {
        return TRUE;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Counts a call into the model for as long as it lasts.
class ModelCall {
public:
    explicit ModelCall(int& calls) : m_calls(calls) { ++m_calls; }
    ModelCall(const ModelCall&) = delete;
    ModelCall& operator=(const ModelCall&) = delete;
    ~ModelCall() { --m_calls; }

private:
    int& m_calls;
};

} // namespace

MainWindow::MainWindow(Form2& form) : m_form(form) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    registerClasses(instance, &windowProc, &frameProc);

    m_menu = CreateMenu();
    for (const MenuItem& top : Form2::menuBar()) {
        HMENU popup = CreatePopupMenu();
        buildMenu(popup, top);
        AppendMenuW(m_menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                    toWideShown(toolkitMenuCaption(top.caption)).c_str());
    }
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    const unsigned systemDpi = dpiOf(nullptr);
    // The system places the window; its size is set again once its monitor's DPI is known.
    CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, toWideShown(m_form.caption()).c_str(), style,
                    CW_USEDEFAULT, CW_USEDEFAULT, pixels(Form2::kWindowWidth, systemDpi),
                    pixels(m_form.windowHeight(), systemDpi), nullptr, m_menu, instance, this);
    if (m_hwnd == nullptr) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
        return;
    }
    m_dpi = dpiOf(m_hwnd);
    makeFont();
    buildControls();
    orderControls();
    relayout();
    syncView();
    measureFrameInterval();
    m_keyFilter = SetWindowsHookExW(WH_MSGFILTER, &ownKeyFilter, nullptr, GetCurrentThreadId());
    m_form.setFocusNextHandler([this] { focusNext(); });
}

MainWindow::~MainWindow() {
    m_form.setFocusNextHandler({});
    if (m_keyFilter != nullptr) {
        UnhookWindowsHookEx(m_keyFilter);
    }
    if (m_hwnd != nullptr) {
        DestroyWindow(m_hwnd);
    }
    m_map.reset();
    for (HBRUSH& brush : m_brushes) {
        if (brush != nullptr) {
            DeleteObject(brush);
            brush = nullptr;
        }
    }
    for (HFONT font : {m_font, m_linkFont}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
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

void MainWindow::buildMenu(HMENU menu, const MenuItem& item) {
    for (const MenuItem& child : item.children) {
        if (child.isSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring caption = toWideShown(toolkitMenuCaption(child.caption));
        if (!child.children.empty()) {
            HMENU popup = CreatePopupMenu();
            buildMenu(popup, child);
            AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup),
                        caption.c_str());
        } else {
            const UINT_PTR id =
                child.command ? static_cast<UINT_PTR>(commandIdOf(*child.command)) : 0;
            AppendMenuW(menu, MF_STRING, id, caption.c_str());
        }
    }
}

void MainWindow::makeFont() {
    HFONT old = m_font;
    HFONT oldLink = m_linkFont;
    m_font = createFont(m_dpi);
    // A status line that opens its details is underlined, as a link.
    m_linkFont = createFont(m_dpi, true);
    for (HWND w : m_controls) {
        if (w != nullptr) {
            SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        }
    }
    if (HWND edit = m_controls[indexOf(ControlId::Text1)]; edit != nullptr) {
        SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
    }
    if (m_map) {
        m_map->setFont(m_font);
    }
    for (const ShownStatusLine& line : m_statusLines) {
        SendMessageW(line.hwnd, WM_SETFONT,
                     reinterpret_cast<WPARAM>(line.details ? m_linkFont : m_font), FALSE);
    }
    // A status line is one line of the font with a little room above and below.
    HDC dc = GetDC(m_hwnd);
    HGDIOBJ previous = SelectObject(dc, m_font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(m_hwnd, dc);
    m_statusLineHeight = metrics.tmHeight + MulDiv(4, static_cast<int>(m_dpi), 96);
    for (HFONT font : {old, oldLink}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
}

void MainWindow::buildControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlLayout& l : formLayout()) {
        if (l.parent == ControlId::Frame1) {
            continue; // painted by the zone map
        }
        const std::size_t i = indexOf(l.id);
        HWND parent = l.parent ? m_containers[indexOf(*l.parent)] : m_hwnd;
        const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlIdOf(l.id)));
        if (l.id == ControlId::Frame1) {
            m_map = std::make_unique<ZoneMapControl>(parent, controlIdOf(l.id));
            m_map->setDpi(m_dpi);
            m_map->setFont(m_font);
            m_controls[i] = m_map->hwnd();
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
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        if (l.kind == ControlKind::TextBox) {
            // The box is two characters wide: the font's usual margins would hide them.
            SendMessageW(w, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(1, 1));
        }
        m_controls[i] = w;
        if (l.background && !l.transparent) {
            m_brushes[i] = CreateSolidBrush(colourOf(*l.background));
        }
        if (l.area != ViewArea::Static) {
            m_areaControls[static_cast<std::size_t>(l.area)].push_back(l.id);
        }
    }
}

// Tab and arrow keys follow each window's stack of controls: the stack is put in the tab
// order, and each run of option buttons is a group of its own.
void MainWindow::orderControls() {
    const std::optional<ControlId> holders[] = {std::nullopt, ControlId::Frame4, ControlId::Frame2};
    for (const std::optional<ControlId>& holder : holders) {
        std::vector<ControlId> order = childrenOf(holder);
        std::stable_sort(order.begin(), order.end(),
                         [](ControlId a, ControlId b) { return tabKeyOf(a) < tabKeyOf(b); });
        std::vector<HWND> stack;
        ControlKind previous = ControlKind::Frame;
        bool first = true;
        for (ControlId id : order) {
            const ControlLayout& l = layoutOf(id);
            const bool frame = l.kind == ControlKind::Frame && id != ControlId::Frame1;
            HWND w = frame ? m_containers[indexOf(id)] : m_controls[indexOf(id)];
            if (w == nullptr) {
                continue;
            }
            const bool startsGroup = first || l.kind != ControlKind::OptionButton ||
                                     previous != ControlKind::OptionButton;
            LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
            style = startsGroup ? (style | WS_GROUP) : (style & ~static_cast<LONG_PTR>(WS_GROUP));
            SetWindowLongPtrW(w, GWL_STYLE, style);
            previous = l.kind;
            first = false;
            stack.push_back(w);
        }
        if (holder) {
            stack.push_back(m_controls[indexOf(*holder)]); // the group box, under everything
        }
        for (HWND w : stack) {
            SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

void MainWindow::relayout() {
    for (Applied& a : m_applied) {
        a.valid = false;
    }
    if (m_map) {
        m_map->setDpi(m_dpi);
    }
    for (const ControlLayout& l : formLayout()) {
        applyControl(l.id);
    }
    if (m_map) {
        m_map->showView(m_form.zoneMapView(), true);
    }
    applyWindowSize();
}

void MainWindow::show(int showCommand) {
    ShowWindow(m_hwnd, showCommand);
    UpdateWindow(m_hwnd);
    measureFrameInterval();
    if (m_focusNextOnShow) {
        // The device-id rule ran during start-up: the control after the field takes the focus.
        m_focusNextOnShow = false;
        moveFocusAfter(m_controls[indexOf(ControlId::Text1)]);
    } else {
        focusFirstControl();
    }
}

void MainWindow::focusNext() {
    if (m_hwnd == nullptr) {
        return;
    }
    // Before the window is shown nothing in it has the focus yet.
    if (!IsWindowVisible(m_hwnd)) {
        m_focusNextOnShow = true;
        return;
    }
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(m_hwnd, focus)) {
        moveFocusAfter(focus);
    } else if (m_lastFocus != nullptr && IsWindow(m_lastFocus) && IsChild(m_hwnd, m_lastFocus)) {
        // Another program is active: the move shows when the user comes back.
        if (HWND next = GetNextDlgTabItem(m_hwnd, m_lastFocus, FALSE); next != nullptr) {
            m_lastFocus = next;
        }
    }
}

// Where Tab would take the focus from `from`: the next tab stop that is shown and enabled;
// an edit box that takes it has its text selected, as Tab leaves it.
void MainWindow::moveFocusAfter(HWND from) {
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
    if (!m_timer.isActive() && !m_closed) {
        m_timer.start(std::chrono::milliseconds(Form2::kTimerIntervalMs));
        m_nudge.start(m_hwnd, kNudgeMessage, std::chrono::milliseconds(Form2::kTimerIntervalMs));
    }
    m_running = true;
    const std::optional<Clock::time_point> deadline =
        limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    int exitCode = 0;
    HANDLE timer = m_timer.handle();
    const auto timerSignalled = [&] {
        return m_timer.isActive() && WaitForSingleObject(timer, 0) == WAIT_OBJECT_0;
    };
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            break;
        }
        if (m_frameDue && now >= *m_frameDue) {
            syncView();
        }
        std::optional<Clock::time_point> wake = m_frameDue;
        if (deadline && (!wake || *deadline < *wake)) {
            wake = deadline;
        }
        DWORD timeout = INFINITE;
        if (wake) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
            timeout = static_cast<DWORD>(std::max<long long>(0, left));
        }
        const DWORD count = m_timer.isActive() ? 1 : 0;
        const DWORD woken =
            MsgWaitForMultipleObjectsEx(count, &timer, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count == 1 && woken == WAIT_OBJECT_0) {
            tick();
        }
        MSG msg;
        bool quit = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                exitCode = static_cast<int>(msg.wParam);
                break;
            }
            // A key of our own output is dropped before TranslateMessage: no character either.
            if (!isOwnKey(msg)) {
                // The message may run a loop of the system's (a menu, a move, a box).
                m_nudge.setInsideMessage(true);
                if (m_hwnd == nullptr || !IsDialogMessageW(m_hwnd, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                m_nudge.setInsideMessage(false);
            }
            // A stream of messages does not hold the ticks back.
            if (timerSignalled()) {
                tick();
            }
        }
        if (quit) {
            break;
        }
    }
    m_running = false;
    return exitCode;
}

void MainWindow::tick() {
    if (m_closed) {
        return;
    }
    {
        const ModelCall call(m_modelCalls);
        m_form.timerTick();
    }
    ++m_ticks;
    if (m_afterTick) {
        m_afterTick();
    }
    const Clock::time_point now = Clock::now();
    if (m_keyTargetCheck && now >= m_nextKeyTargetCheck) {
        checkKeyTarget(now);
    }
    scheduleFrame(now);
}

void MainWindow::checkKeyTarget(Clock::time_point now) {
    m_nextKeyTargetCheck = now + kKeyTargetCheckInterval;
    const bool outranksUs = m_keyTargetCheck();
    if (outranksUs == m_keyTargetOutranksUs) {
        return;
    }
    m_keyTargetOutranksUs = outranksUs;
    const ModelCall call(m_modelCalls);
    if (outranksUs) {
        m_form.reportKeyOutputTrouble(gameOutranksUsLine(), gameOutranksUsText());
    } else {
        m_form.reportKeyOutputTrouble({}, {});
    }
}

void MainWindow::scheduleFrame(Clock::time_point now) {
    if (const auto due = m_sync.frameDue(m_form.revisions(), now)) {
        if (*due <= now) {
            syncView();
        } else {
            m_frameDue = *due;
        }
    }
}

void MainWindow::syncView() {
    m_frameDue.reset();
    if (m_closed || m_hwnd == nullptr) {
        return;
    }
    for (ViewArea area : m_sync.take(m_form.revisions(), Clock::now())) {
        applyArea(area);
    }
}

void MainWindow::applyArea(ViewArea area) {
    switch (area) {
    case ViewArea::Marker:
        m_map->showView(m_form.zoneMapView(), false);
        return;
    case ViewArea::ZoneLabels:
        m_map->showView(m_form.zoneMapView(), true);
        return;
    case ViewArea::Window:
        SetWindowTextW(m_hwnd, toWideShown(m_form.caption()).c_str());
        applyWindowSize();
        break;
    case ViewArea::Notices:
        showStatusLines();
        break;
    case ViewArea::Options:
        applyMenuChecks();
        break;
    default:
        break;
    }
    for (ControlId id : m_areaControls[static_cast<std::size_t>(area)]) {
        applyControl(id);
    }
}

void MainWindow::applyMenuChecks() {
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const auto id = static_cast<CommandId>(i);
        CheckMenuItem(m_menu, static_cast<UINT>(commandIdOf(id)),
                      MF_BYCOMMAND | (m_form.menuChecked(id) ? MF_CHECKED : MF_UNCHECKED));
    }
}

void MainWindow::applyControl(ControlId id) {
    const std::size_t i = indexOf(id);
    HWND w = m_controls[i];
    if (w == nullptr) {
        return;
    }
    const ControlLayout& l = layoutOf(id);
    const ControlState s = m_form.controlState(id);
    Applied& a = m_applied[i];
    const PixelRect place = pixelRect(s.left, s.top, s.width, s.height, m_dpi);
    if (!a.valid || !(place == a.place)) {
        HWND outer = m_containers[i] != nullptr ? m_containers[i] : w;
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
            std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
            shown.resize(static_cast<std::size_t>(
                GetWindowTextW(w, shown.data(), static_cast<int>(shown.size()))));
            if (shown != text) {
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
    // A control from the status lines' top down would lie under them: the window ends there.
    const bool visible = s.visible && !(!l.parent && m_statusTop && s.top >= *m_statusTop);
    if (!a.valid || visible != a.visible) {
        HWND outer = m_containers[i] != nullptr ? m_containers[i] : w;
        ShowWindow(outer, visible ? SW_SHOWNA : SW_HIDE);
        a.visible = visible;
    }
    a.valid = true;
}

void MainWindow::applyWindowSize() {
    placeStatusArea();
    const int width = pixels(Form2::kWindowWidth, m_dpi);
    const int height = outerHeight();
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

void MainWindow::placeStatusArea() {
    if (!IsIconic(m_hwnd)) {
        RECT outer{};
        RECT client{};
        GetWindowRect(m_hwnd, &outer);
        GetClientRect(m_hwnd, &client);
        if (client.bottom > 0) {
            m_nonClient = static_cast<int>(outer.bottom - outer.top - client.bottom);
        }
    }
    std::optional<float> top;
    if (!m_statusLines.empty()) {
        top = m_form.statusAreaTop(static_cast<float>(pixelsToTwips(m_nonClient, m_dpi)));
    }
    if (top != m_statusTop) {
        m_statusTop = top;
        for (const ControlLayout& l : formLayout()) {
            if (!l.parent) {
                applyControl(l.id);
            }
        }
    }
}

int MainWindow::outerHeight() const {
    // The window's height is its outer height, frame, title bar and menu bar included, which
    // is the size SetWindowPos sets. The status lines go below the controls the window shows,
    // and the window grows to hold them.
    if (!m_statusTop) {
        return pixels(m_form.windowHeight(), m_dpi);
    }
    return m_nonClient + pixels(*m_statusTop, m_dpi) +
           static_cast<int>(m_statusLines.size()) * m_statusLineHeight;
}

void MainWindow::showStatusLines() {
    const std::vector<StatusLine> lines = m_form.statusLines();
    while (m_statusLines.size() > lines.size()) {
        DestroyWindow(m_statusLines.back().hwnd);
        m_statusLines.pop_back();
    }
    while (m_statusLines.size() < lines.size()) {
        const auto id =
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(statusLineIdOf(m_statusLines.size())));
        // One line each, cut with an ellipsis rather than wrapped; clicks reach the window.
        HWND w = CreateWindowExW(0, L"STATIC", L"",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_LEFTNOWORDWRAP |
                                     SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY | SS_ENDELLIPSIS,
                                 0, 0, 0, 0, m_hwnd, id, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
        m_statusLines.push_back(ShownStatusLine{w, {}, false});
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ShownStatusLine& shown = m_statusLines[i];
        std::wstring text = toWideShown(lines[i].text);
        const bool details = !lines[i].details.empty();
        if (text != shown.text) {
            SetWindowTextW(shown.hwnd, text.c_str());
            shown.text = std::move(text);
        }
        if (details != shown.details) {
            shown.details = details;
            SendMessageW(shown.hwnd, WM_SETFONT,
                         reinterpret_cast<WPARAM>(details ? m_linkFont : m_font), TRUE);
        }
    }
    applyWindowSize();
    placeStatusLines();
}

// The status lines lie below the controls the window shows, where the model puts them.
void MainWindow::placeStatusLines() {
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const int margin = pixels(120, m_dpi);
    int top = pixels(m_statusTop.value_or(0), m_dpi);
    for (const ShownStatusLine& line : m_statusLines) {
        SetWindowPos(line.hwnd, HWND_TOP, margin, top, client.right - 2 * margin,
                     m_statusLineHeight, SWP_NOACTIVATE);
        top += m_statusLineHeight;
    }
}

std::optional<std::size_t> MainWindow::statusLineIndexOf(HWND w) const {
    for (std::size_t i = 0; i < m_statusLines.size(); ++i) {
        if (m_statusLines[i].hwnd == w) {
            return i;
        }
    }
    return std::nullopt;
}

void MainWindow::measureFrameInterval() {
    HMONITOR monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    m_sync.setFrameInterval(std::chrono::milliseconds(16));
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info) &&
        EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1) {
        // 0 and 1 stand for the hardware's default rate.
        m_sync.setFrameInterval(std::chrono::milliseconds((1000 + mode.dmDisplayFrequency - 1) /
                                                          mode.dmDisplayFrequency));
    }
}

void MainWindow::userClicked(ControlId id) {
    {
        const ModelCall call(m_modelCalls);
        m_form.click(id);
    }
    // The model decides what the button shows.
    applyControl(id);
    syncView();
}

void MainWindow::userEdited() {
    HWND edit = m_controls[indexOf(ControlId::Text1)];
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    {
        const ModelCall call(m_modelCalls);
        m_form.setText1(toUtf8(text));
    }
    applyControl(ControlId::Text1);
    syncView();
}

void MainWindow::onCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (lParam == 0) {
        // A menu item; IDOK and IDCANCEL from Enter and Escape fall outside the range.
        const int command = id - kFirstCommandId;
        if (command >= 0 && command < static_cast<int>(kCommandCount)) {
            const ModelCall call(m_modelCalls);
            m_form.menu(static_cast<CommandId>(command));
            syncView();
        }
        return;
    }
    if (const auto line = statusLineIndexOf(reinterpret_cast<HWND>(lParam))) {
        if (code == STN_CLICKED && m_statusLines[*line].details) {
            const ModelCall call(m_modelCalls);
            m_form.showStatusDetails(*line);
            syncView();
        }
        return;
    }
    const int control = id - kFirstControlId;
    if (control < 0 || control >= static_cast<int>(kControlCount)) {
        return;
    }
    const auto controlId = static_cast<ControlId>(control);
    const ControlKind kind = layoutOf(controlId).kind;
    if (kind == ControlKind::TextBox && code == EN_CHANGE) {
        if (!m_settingText) {
            userEdited();
        }
    } else if (isButton(kind) && code == BN_CLICKED && !m_movingFocus) {
        userClicked(controlId);
    }
}

LRESULT MainWindow::onControlColour(HDC dc, HWND control) {
    const int index = GetDlgCtrlID(control) - kFirstControlId;
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    if (index < 0 || index >= static_cast<int>(kControlCount)) {
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    const ControlLayout& l = formLayout()[static_cast<std::size_t>(index)];
    if (l.foreground) {
        SetTextColor(dc, colourOf(*l.foreground));
    }
    if (HBRUSH brush = m_brushes[static_cast<std::size_t>(index)]; brush != nullptr) {
        SetBkColor(dc, colourOf(*l.background));
        return reinterpret_cast<LRESULT>(brush);
    }
    if (l.transparent) {
        // What lies under it is the window's plain face colour.
        SetBkMode(dc, TRANSPARENT);
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::onNudge() {
    m_nudge.arrived();
    if (m_modelCalls > 0) {
        return;
    }
    if (m_timer.isActive() && WaitForSingleObject(m_timer.handle(), 0) == WAIT_OBJECT_0) {
        tick();
    }
    if (m_frameDue && Clock::now() >= *m_frameDue) {
        syncView();
    }
}

void MainWindow::releaseKeys() {
    m_timer.stop();
    m_nudge.stop();
    if (!m_form.isClosed()) {
        m_form.close(); // releases the keys the shifter holds down
    }
}

void MainWindow::closeWindow() {
    if (m_closed) {
        return;
    }
    m_closed = true;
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

// A frame's window hands what its controls tell their parent on to the main window.
LRESULT CALLBACK MainWindow::frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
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

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        onCommand(wParam, lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
        return onControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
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
    case kNudgeMessage:
        onNudge();
        return 0;
    case WM_DPICHANGED: {
        m_dpi = LOWORD(wParam);
        makeFont();
        relayout();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top,
                     pixels(Form2::kWindowWidth, m_dpi), outerHeight(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        applyWindowSize(); // the frame and bars as they are at the new DPI
        measureFrameInterval();
        return 0;
    }
    case WM_DISPLAYCHANGE:
        measureFrameInterval();
        break;
    case WM_SYSCOLORCHANGE:
        InvalidateRect(m_hwnd, nullptr, TRUE);
        break;
    case WM_SIZE:
        placeStatusLines();
        break;
    case WM_SETCURSOR:
        if (const auto line = statusLineIndexOf(reinterpret_cast<HWND>(wParam));
            line && m_statusLines[*line].details && LOWORD(lParam) == HTCLIENT) {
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
        m_closed = true;
        releaseKeys();
        if (m_running) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_NCDESTROY: {
        HWND hwnd = m_hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        m_menu = nullptr; // destroyed with the window
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

} // namespace trelvane::win32
