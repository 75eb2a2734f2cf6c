// The Win32 window under wine: every control a window of a standard class where the model
// puts it, the user's clicks, typing and menu choices reaching the model and showing back,
// the message boxes' flags, the outer size, the zone map's picture, closing, the ticks inside
// the system's own loops, and the tick rate of the real message loop.
#include "tests/windows/Win32Rig.h"
#include "tests/windows/WinTestSupport.h"
#include "text/WideText.h"
#include "ui/win32/ZoneMapControl.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace trelvane::win32 {
namespace {

constexpr DWORD kButtonType = BS_TYPEMASK;

// Every control: its window class, the style bits that make it what it is, its text as
// Windows holds it, and its place and size in pixels at 96 DPI in the client area.
TEST_F(Win32Window, ControlsAreStandardWindowsWhereTheLayoutPutsThem) {
    Rig rig;
    rig.start();
    rig.tick(0, 0); // the readout shows its design caption until the first tick
    ASSERT_NE(rig.hwnd(), nullptr);
    ASSERT_EQ(rig.window->dpi(), 96u);
    struct Case {
        ControlId id;
        const wchar_t* className;
        DWORD styleMask;
        DWORD style;
        const wchar_t* text; // null: not checked
        RECT place;          // left, top, right, bottom
    };
    constexpr DWORD tab = WS_TABSTOP;
    constexpr DWORD group = WS_GROUP;
    constexpr DWORD type = kButtonType | BS_PUSHLIKE | tab | group;
    constexpr DWORD label = SS_TYPEMASK | SS_NOPREFIX | tab;
    const Case cases[] = {
        {ControlId::Frame1, L"TrelvaneZoneMap", tab, 0, nullptr, {8, 8, 226, 226}},
        {ControlId::Label3, L"Static", label, SS_LEFT | SS_NOPREFIX, L"", {8, 232, 225, 273}},
        {ControlId::Label1,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"X:  0\nY:  0",
         {240, 8, 385, 49}},
        {ControlId::Label8,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"Device ID:",
         {416, 8, 489, 25}},
        {ControlId::Label7,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"设备 ID：",
         {416, 24, 489, 41}},
        {ControlId::Text1, L"Edit", ES_MULTILINE | tab, tab, L"0", {496, 16, 513, 34}},
        {ControlId::Frame4, L"Button", type, BS_GROUPBOX, L"Mode/模式", {240, 56, 561, 241}},
        {ControlId::Option1,
         L"Button",
         type,
         BS_RADIOBUTTON | tab | group,
         L"Press and hold",
         {248, 72, 361, 89}},
        {ControlId::Label4,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"按住不放",
         {264, 96, 377, 113}},
        {ControlId::Option2,
         L"Button",
         type,
         BS_RADIOBUTTON | tab,
         L"Press then release",
         {248, 120, 385, 145}},
        {ControlId::Label5,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"按后释放",
         {264, 152, 377, 169}},
        {ControlId::Check3,
         L"Button",
         type,
         BS_CHECKBOX | tab | group,
         L"Normal Joystick? ( Auto Center )",
         {248, 184, 521, 201}},
        {ControlId::Label6,
         L"Static",
         label,
         SS_LEFT | SS_NOPREFIX,
         L"普通摇杆？（自动回中）",
         {264, 208, 481, 225}},
        {ControlId::Check2, L"Button", type, BS_CHECKBOX | tab | group, L"LFS", {416, 72, 513, 89}},
        {ControlId::Check4,
         L"Button",
         type,
         BS_CHECKBOX | tab | group,
         L"N Gear/空档",
         {416, 104, 505, 121}},
        {ControlId::Check5,
         L"Button",
         type,
         BS_CHECKBOX | tab | group,
         L"R Gear/倒档",
         {416, 136, 505, 153}},
        {ControlId::Command4,
         L"Button",
         type,
         BS_PUSHBUTTON | tab | group,
         L"<-- ?",
         {504, 72, 553, 89}},
        {ControlId::Command6,
         L"Button",
         type,
         BS_PUSHBUTTON | tab | group,
         L"<-- ?",
         {504, 104, 553, 121}},
        {ControlId::Command7,
         L"Button",
         type,
         BS_PUSHBUTTON | tab | group,
         L"<-- ?",
         {504, 136, 553, 153}},
        {ControlId::Command5,
         L"Button",
         type,
         BS_PUSHBUTTON | tab | group,
         L"<-- ?",
         {504, 208, 553, 225}},
        {ControlId::Check1,
         L"Button",
         type,
         BS_CHECKBOX | BS_PUSHLIKE | tab | group,
         L"Modify Zones/调整区域",
         {240, 248, 561, 273}},
        {ControlId::Frame2,
         L"Button",
         type,
         BS_GROUPBOX,
         L"Resize Effect Zone/重设效果区",
         {8, 280, 209, 417}},
        {ControlId::OptionG6,
         L"Button",
         type,
         BS_RADIOBUTTON | tab | group,
         L"6",
         {128, 336, 185, 353}},
        {ControlId::OptionG5, L"Button", type, BS_RADIOBUTTON | tab, L"5", {128, 304, 185, 321}},
        {ControlId::OptionG4, L"Button", type, BS_RADIOBUTTON | tab, L"4", {72, 336, 129, 353}},
        {ControlId::OptionG3, L"Button", type, BS_RADIOBUTTON | tab, L"3", {72, 304, 129, 321}},
        {ControlId::OptionG2, L"Button", type, BS_RADIOBUTTON | tab, L"2", {16, 336, 73, 353}},
        {ControlId::OptionG1, L"Button", type, BS_RADIOBUTTON | tab, L"1", {16, 304, 73, 321}},
        {ControlId::OptionG0, L"Button", type, BS_RADIOBUTTON | tab, L"0", {72, 320, 161, 337}},
        {ControlId::Command3,
         L"Button",
         type,
         BS_PUSHBUTTON | tab | group,
         L"Redraw/重画",
         {16, 360, 153, 393}},
        {ControlId::OptionG7,
         L"Button",
         type,
         BS_RADIOBUTTON | tab | group,
         L"R",
         {160, 320, 201, 337}},
        {ControlId::Label2, L"Static", label, SS_LEFT | SS_NOPREFIX, L"", {216, 288, 409, 313}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.id)));
        HWND w = rig.control(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(GetParent(w) == rig.hwnd() || IsChild(rig.hwnd(), w), true);
        EXPECT_EQ(classOf(w), c.className);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE));
        EXPECT_EQ(style & c.styleMask, c.style) << std::hex << style;
        if (c.text != nullptr) {
            EXPECT_EQ(textOf(w), c.text);
        }
        const RECT r = placeIn(rig.hwnd(), w);
        EXPECT_EQ(r.left, c.place.left);
        EXPECT_EQ(r.top, c.place.top);
        EXPECT_EQ(r.right, c.place.right);
        EXPECT_EQ(r.bottom, c.place.bottom);
    }
    // What the zone map paints has no window of its own.
    EXPECT_EQ(rig.control(ControlId::Label_G0), nullptr);
    EXPECT_EQ(rig.control(ControlId::Labelx), nullptr);
    // The caption, and the selector disabled until zone editing starts.
    EXPECT_EQ(textOf(rig.hwnd()), L"Trelvane beta1");
    EXPECT_FALSE(IsWindowEnabled(rig.control(ControlId::OptionG3)));
    EXPECT_FALSE(IsWindowVisible(rig.control(ControlId::OptionG7)));
    EXPECT_TRUE(IsWindowVisible(rig.control(ControlId::Check1)));
    // Label3's colours: bright green on black.
    HDC dc = GetDC(rig.control(ControlId::Label3));
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(rig.hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(rig.control(ControlId::Label3))));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 255, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(0, 0, 0));
    LOGBRUSH brushColour{};
    GetObjectW(brush, sizeof brushColour, &brushColour);
    EXPECT_EQ(brushColour.lbColor, RGB(0, 0, 0));
    ReleaseDC(rig.control(ControlId::Label3), dc);
}

// A click on a check box, the toggle or an option button goes to the model; what the button
// shows afterwards is what the model says.
TEST_F(Win32Window, ClicksReachTheModelAndShowBack) {
    struct Case {
        const char* name;
        ControlId clicked;
        std::vector<std::pair<ControlId, bool>> checked; // after the click
        std::function<bool(const Form2&)> model;
    };
    const Case cases[] = {
        {"LFS",
         ControlId::Check2,
         {{ControlId::Check2, true}},
         [](const Form2& f) { return f.shifter().settings().LfsMode; }},
        {"press then release",
         ControlId::Option2,
         {{ControlId::Option2, true}, {ControlId::Option1, false}},
         [](const Form2& f) {
             return f.shifter().settings().PressMode == PressMode::PressThenRelease;
         }},
        {"auto centre",
         ControlId::Check3,
         {{ControlId::Check3, true}},
         [](const Form2& f) { return f.shifter().settings().AutoCentre; }},
        {"neutral key",
         ControlId::Check4,
         {{ControlId::Check4, true}},
         [](const Form2& f) { return f.shifter().settings().NeutralKey; }},
        {"reverse gear",
         ControlId::Check5,
         {{ControlId::Check5, true}},
         [](const Form2& f) { return f.shifter().settings().ReverseGear; }},
        {"zone editing",
         ControlId::Check1,
         {{ControlId::Check1, true}},
         [](const Form2& f) { return f.zoneEditing(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start();
        rig.click(c.clicked);
        EXPECT_TRUE(c.model(*rig.form));
        for (const auto& [id, checked] : c.checked) {
            EXPECT_EQ(isChecked(rig.control(id)), checked) << nameOf(id);
        }
    }

    // A second click unchecks; the option buttons' selection follows the model back.
    Rig rig;
    rig.start();
    rig.click(ControlId::Check2);
    rig.click(ControlId::Check2);
    EXPECT_FALSE(rig.form->shifter().settings().LfsMode);
    EXPECT_FALSE(isChecked(rig.control(ControlId::Check2)));
    rig.click(ControlId::Option2);
    rig.click(ControlId::Option1);
    EXPECT_TRUE(isChecked(rig.control(ControlId::Option1)));
    EXPECT_FALSE(isChecked(rig.control(ControlId::Option2)));

    // The reverse option shows the selector's "R"; editing enables the selector, whose
    // buttons are selected one at a time.
    rig.click(ControlId::Check5);
    rig.click(ControlId::Check1);
    EXPECT_TRUE(IsWindowVisible(rig.control(ControlId::OptionG7)));
    EXPECT_TRUE(IsWindowEnabled(rig.control(ControlId::OptionG3)));
    rig.click(ControlId::OptionG3);
    rig.click(ControlId::OptionG5);
    EXPECT_EQ(rig.form->selectedGear(), 5);
    EXPECT_TRUE(isChecked(rig.control(ControlId::OptionG5)));
    EXPECT_FALSE(isChecked(rig.control(ControlId::OptionG3)));
    // The same through WM_COMMAND, as a keyboard's space bar sends it.
    HWND selector = rig.control(ControlId::OptionG3);
    SendMessageW(GetParent(selector), WM_COMMAND,
                 MAKEWPARAM(MainWindow::controlIdOf(ControlId::OptionG3), BN_CLICKED),
                 reinterpret_cast<LPARAM>(selector));
    pump();
    EXPECT_EQ(rig.form->selectedGear(), 3);
    EXPECT_TRUE(isChecked(selector));
    // Editing off: the toggle is up, the selector disabled and its selection kept.
    rig.click(ControlId::Check1);
    EXPECT_FALSE(isChecked(rig.control(ControlId::Check1)));
    EXPECT_FALSE(IsWindowEnabled(selector));
    EXPECT_TRUE(isChecked(selector));
}

// An option button of Windows that takes the focus unchecked tells its parent it was
// clicked (wine's buttons do not): `button` is made to do so.
void clickOnFocusAsWindowsDoes(HWND button) {
    static const wchar_t* const kOriginal = L"TrelvaneTestOriginalProc";
    const auto proc = [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        const auto original = reinterpret_cast<WNDPROC>(GetPropW(w, kOriginal));
        const LRESULT result = CallWindowProcW(original, w, message, wParam, lParam);
        if (message == WM_SETFOCUS && SendMessageW(w, BM_GETCHECK, 0, 0) != BST_CHECKED) {
            SendMessageW(GetParent(w), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(w), BN_CLICKED),
                         reinterpret_cast<LPARAM>(w));
        }
        return result;
    };
    const LONG_PTR original = SetWindowLongPtrW(
        button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>(proc)));
    SetPropW(button, kOriginal, reinterpret_cast<HANDLE>(original));
}

// What the user types goes to the model; the model's rewrite shows in the box without
// counting as a second change. Each run of the device-id rule moves the focus one control
// on, through the window itself: no key is synthesised, and the option button that takes the
// focus changes no setting.
TEST_F(Win32Window, TypedDeviceIdShowsTheModelsRewriteAndMovesTheFocus) {
    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
        std::int16_t deviceId;
        int moves; // the rule runs twice when the model rewrites the text
    };
    const Case cases[] = {
        {L"07", L"7", 7, 2},
        {L"70", L"70", 70, 1},
        {L"abc", L"0", 0, 2},
        {L"&H0F", L"15", 15, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::wcslen(c.typed)));
        for (const PressMode press : {PressMode::PressAndHold, PressMode::PressThenRelease}) {
            SCOPED_TRACE(press == PressMode::PressAndHold ? "press and hold"
                                                          : "press then release");
            Rig rig;
            rig.start();
            rig.click(press == PressMode::PressAndHold ? ControlId::Option1 : ControlId::Option2);
            clickOnFocusAsWindowsDoes(rig.control(ControlId::Option1));
            clickOnFocusAsWindowsDoes(rig.control(ControlId::Option2));
            rig.keys.take();
            HWND edit = rig.control(ControlId::Text1);
            SetFocus(edit);
            ASSERT_EQ(GetFocus(), edit);
            SetWindowTextW(edit, c.typed);
            pump();
            EXPECT_EQ(textOf(edit), c.shown);
            EXPECT_EQ(rig.form->shifter().settings().DeviceId, c.deviceId);
            // Where Tab would take it: into an option group at its selected button.
            HWND expected = edit;
            for (int i = 0; i < c.moves; ++i) {
                expected = GetNextDlgTabItem(rig.hwnd(), expected, FALSE);
            }
            EXPECT_NE(expected, edit);
            EXPECT_EQ(GetFocus(), expected);
            EXPECT_EQ(rig.form->shifter().settings().PressMode, press);
            EXPECT_EQ(isChecked(rig.control(ControlId::Option2)),
                      press == PressMode::PressThenRelease);
            EXPECT_TRUE(rig.keys.take().empty());
            EXPECT_TRUE(rig.keys.takeSent().empty());
        }
    }
}

// The profile's device id runs the rule during start-up, before the window is shown: the
// control after the field has the focus when the window appears, and nothing was typed.
TEST_F(Win32Window, AtStartTheControlAfterTheFieldHasTheFocus) {
    Rig rig;
    rig.form->load();
    EXPECT_FALSE(IsWindowVisible(rig.hwnd()));
    rig.dialogs->setOwner(rig.hwnd());
    rig.window->syncView();
    rig.window->show(SW_SHOWNORMAL);
    pump();
    EXPECT_EQ(GetFocus(), rig.control(ControlId::Option1));
    EXPECT_EQ(textOf(rig.control(ControlId::Text1)), L"0");
    EXPECT_TRUE(rig.keys.takeSent().empty());
}

// Each kind of message box: no icon, the title "Trelvane", OK or Yes and No with the
// model's default button, line breaks where the text has CR.
TEST_F(Win32Window, MessageBoxesCarryTheModelsButtonsAndText) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
        UINT flags;
        const wchar_t* textStart;
    };
    const Case cases[] = {
        {"help for LFS", [](Rig& r) { r.click(ControlId::Command4); }, MB_OK,
         L"LFS receives a kind of input function other than normal DirectX games, so if you're "
         L"going to play LFS, check this option.\n由于LFS所接收的输入函数和普通DirectX游戏不同"},
        {"help for reverse", [](Rig& r) { r.click(ControlId::Command7); }, MB_OK,
         L"If you want to use reverse gear, check this option. (for further info, see menu "
         L"help)\n若使用倒档"},
        {"reset all", [](Rig& r) { r.menu(CommandId::MenuReset); }, MB_YESNO | MB_DEFBUTTON2,
         L"All interface option and keys will be reset to default, are you sure?\n(default.cfg "
         L"and key.cfg won't be modified) \n\n所有界面选项"},
        {"about", [](Rig& r) { r.menu(CommandId::MenuAbout); }, MB_OK, L"Trelvane beta1\n\n"},
        {"zone editing on", [](Rig& r) { r.click(ControlId::Check1); }, MB_OK,
         L"Press and hold button 1 to drag GEZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start();
        ASSERT_TRUE(rig.boxes.empty());
        c.act(rig);
        ASSERT_EQ(rig.boxes.size(), 1u);
        const SeenBox& box = rig.boxes.front();
        EXPECT_EQ(box.flags, c.flags);
        EXPECT_EQ(box.title, L"Trelvane");
        EXPECT_EQ(box.owner, rig.hwnd());
        EXPECT_EQ(box.text.rfind(c.textStart, 0), 0u)
            << std::string(box.text.begin(), box.text.end());
        EXPECT_EQ(box.text.find(L'\r'), std::wstring::npos);
    }

    // Start-up without settings files: the first question has Yes as its default and no
    // owner yet (the window is not shown); answered No, nothing is written.
    Rig rig(false);
    rig.answers = {IDNO, IDOK, IDNO};
    rig.start();
    ASSERT_GE(rig.boxes.size(), 2u);
    EXPECT_EQ(rig.boxes[0].flags, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(rig.boxes[0].owner, nullptr);
    EXPECT_EQ(rig.boxes[0].text.rfind(L"default.cfg not found, do you want to generate one? "
                                      L"(program can be run without default.cfg)\n\n未找到",
                                      0),
              0u);
    EXPECT_EQ(rig.boxes[1].flags, static_cast<UINT>(MB_OK));
    EXPECT_EQ(rig.boxes[1].text, L"key.cfg not found, do you want to generate one?");
    EXPECT_EQ(rig.files.writes, 0);

    // Reset all answered Yes resets; Enter (No, the default) does not.
    Rig reset;
    reset.start();
    reset.click(ControlId::Check2);
    reset.menu(CommandId::MenuReset);
    EXPECT_TRUE(reset.form->shifter().settings().LfsMode);
    reset.answers = {IDYES};
    reset.menu(CommandId::MenuReset);
    EXPECT_FALSE(reset.form->shifter().settings().LfsMode);
    EXPECT_FALSE(isChecked(reset.control(ControlId::Check2)));
}

// The open dialog starts in the program's folder with the settings filter as two entries;
// the save dialog asks before replacing and adds .cfg to a bare name; cancelling gives no
// path.
TEST_F(Win32Window, FileDialogsTakeTheFilterAndFolder) {
    Rig rig;
    rig.start();
    rig.menu(CommandId::MenuOpen);
    rig.pickedPaths = {L"C:\\Users\\配置\\mine.cfg"};
    rig.menu(CommandId::MenuSave);
    ASSERT_EQ(rig.fileDialogs.size(), 2u);
    const SeenFileDialog& open = rig.fileDialogs[0];
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.filter, std::wstring(L"(*.cfg)\0*.cfg\0(*.*)\0*.*\0", 24));
    EXPECT_EQ(open.initialFolder, L"C:\\Trelvane");
    EXPECT_EQ(open.flags & (OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR),
              static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR));
    const SeenFileDialog& save = rig.fileDialogs[1];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.flags & (OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR),
              static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR));
    EXPECT_EQ(open.defaultExtension, L"");
    EXPECT_EQ(save.defaultExtension, L"cfg");
    // The path picked, in UTF-8, is where the profile went.
    EXPECT_EQ(rig.files.files.count("C:\\Users\\配置\\mine.cfg"), 1u);
}

// The visible dialog boxes (class #32770) of this process other than `except`.
std::vector<HWND> dialogBoxes(HWND except = nullptr) {
    struct Found {
        HWND except;
        std::vector<HWND> boxes;
    } found{except, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& f = *reinterpret_cast<Found*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (process == GetCurrentProcessId() && window != f.except && IsWindowVisible(window) &&
                std::wstring(name) == L"#32770") {
                f.boxes.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.boxes;
}

// The file-name field of a file dialog: a combo box (cmb13) in the Explorer style, an edit
// (edt1) in the old one; none in a message box.
HWND fileNameField(HWND dialog) {
    HWND field = GetDlgItem(dialog, 0x047C);
    return field != nullptr ? field : GetDlgItem(dialog, 0x0480);
}

// The real save dialog, typed into as a user would, from another thread: a bare name gets
// .cfg, and the question about replacing (Windows asks it) is about that name.
TEST_F(Win32Window, SaveDialogAddsTheExtensionAndAsksAboutThatName) {
    struct Case {
        const char* name;
        std::vector<std::string> existing;
        std::vector<std::string> typed; // into the dialog, then Save; "" cancels
        std::vector<int> answers;       // to the replace questions
        std::string picked;             // "" when cancelled
        std::size_t questions;
    };
    const Case cases[] = {
        {"a bare name gets .cfg", {}, {"mygame"}, {}, "mygame.cfg", 0},
        {"a file named as typed is not the one saved", {"mygame"}, {"mygame"}, {}, "mygame.cfg", 0},
        {"the question is about the name with .cfg",
         {"mygame.cfg"},
         {"mygame"},
         {IDYES},
         "mygame.cfg",
         1},
        {"No returns to the dialog", {"mygame.cfg"}, {"mygame", "other"}, {IDNO}, "other.cfg", 1},
        {"No, then cancel", {"mygame.cfg"}, {"mygame", ""}, {IDNO}, "", 1},
        {"a name with an extension stays", {}, {"notes.txt"}, {}, "notes.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::TempFolder folder;
        for (const std::string& name : c.existing) {
            std::ofstream(wintest::pathOf(folder / name)) << "old";
        }
        std::size_t questions = 0;
        std::size_t typedCount = 0;
        std::string trouble;
        std::thread user([&] {
            std::deque<int> answers(c.answers.begin(), c.answers.end());
            const auto waitFor = [](auto found) {
                for (int i = 0; i < 400; ++i) {
                    if (HWND window = found()) {
                        return window;
                    }
                    Sleep(25);
                }
                return HWND{};
            };
            for (const std::string& name : c.typed) {
                HWND dialog = waitFor([] {
                    for (HWND box : dialogBoxes()) {
                        if (fileNameField(box) != nullptr) {
                            return box;
                        }
                    }
                    return HWND{};
                });
                if (dialog == nullptr) {
                    trouble = "no save dialog";
                    return;
                }
                ++typedCount;
                if (name.empty()) {
                    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    return;
                }
                const std::wstring path = toWideShown(folder / name);
                SendMessageW(fileNameField(dialog), WM_SETTEXT, 0,
                             reinterpret_cast<LPARAM>(path.c_str()));
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                // Either the dialog closes, or it asks first.
                HWND question = waitFor([dialog] {
                    if (!IsWindow(dialog)) {
                        return HWND_MESSAGE; // closed: no question
                    }
                    for (HWND box : dialogBoxes(dialog)) {
                        if (fileNameField(box) == nullptr) {
                            return box;
                        }
                    }
                    return HWND{};
                });
                if (question == nullptr) {
                    trouble = "the dialog neither closed nor asked";
                    return;
                }
                if (question != HWND_MESSAGE) {
                    ++questions;
                    const int answer = answers.empty() ? IDNO : answers.front();
                    if (!answers.empty()) {
                        answers.pop_front();
                    }
                    PostMessageW(question, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
                    waitFor(
                        [question] { return IsWindowVisible(question) ? HWND{} : HWND_MESSAGE; });
                }
            }
            // Nothing left to type: a dialog still open is cancelled, so the test ends.
            const auto saveDialog = [] {
                for (HWND box : dialogBoxes()) {
                    if (fileNameField(box) != nullptr) {
                        return box;
                    }
                }
                return HWND{};
            };
            if (!waitFor([&] { return saveDialog() == nullptr ? HWND_MESSAGE : HWND{}; })) {
                trouble = "the dialog was still open";
                PostMessageW(saveDialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        Win32Dialogs dialogs;
        const std::string picked = dialogs.saveFile("(*.cfg)|*.cfg|(*.*)|*.*", "cfg");
        user.join();
        EXPECT_EQ(trouble, "");
        EXPECT_EQ(typedCount, c.typed.size());
        EXPECT_EQ(questions, c.questions);
        if (c.picked.empty()) {
            EXPECT_EQ(picked, "");
        } else {
            const std::filesystem::path got = wintest::pathOf(picked);
            EXPECT_EQ(wintest::utf8Of(got.filename()), c.picked) << picked;
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::equivalent(got.parent_path(), folder.path(), ec))
                << picked;
        }
    }
}

TEST_F(Win32Window, FileDialogFiltersComeFromPipePairs) {
    struct Case {
        const char* filter;
        std::wstring expected;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"(*.cfg)|*.cfg|(*.*)|*.*", L"(*.cfg)\0*.cfg\0(*.*)\0*.*\0\0"s},
        {"Profiles/配置|*.cfg;*.txt", L"Profiles/配置\0*.cfg;*.txt\0\0"s},
        {"All|*.*|odd", L"All\0*.*\0\0"s},
        {"Name only|", L""s},
        {"", L""s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(fileDialogFilter(c.filter), c.expected);
    }
}

// The outer size, frame, title bar and menu bar included, for the three heights of the
// window; the width stays 8610 twips.
TEST_F(Win32Window, OuterSizeFollowsTheModelsHeight) {
    Rig rig;
    rig.start();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(rig.hwnd(), GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(rig.hwnd(), GWL_EXSTYLE));
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, style, TRUE, exStyle, 96);
    struct Step {
        const char* name;
        std::function<void()> act;
        int height;
    };
    const Step steps[] = {
        {"at start: 6540 twips", [] {}, 436},
        {"editing: 7200 twips", [&] { rig.click(ControlId::Check1); }, 480},
        {"after editing: 5000 twips", [&] { rig.click(ControlId::Check1); }, 333},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        const SIZE outer = outerSize(rig.hwnd());
        EXPECT_EQ(outer.cx, 574);
        EXPECT_EQ(outer.cy, s.height);
        // The menu bar takes one line: the client area is what the frame leaves.
        RECT client{};
        GetClientRect(rig.hwnd(), &client);
        EXPECT_EQ(client.right, 574 - (frame.right - frame.left));
        EXPECT_EQ(client.bottom, s.height - (frame.bottom - frame.top));
    }
}

// On a monitor of another DPI every place and the outer size scale with it.
TEST_F(Win32Window, ADpiChangeLaysTheWindowOutAgain) {
    Rig rig;
    rig.start();
    RECT suggested{10, 20, 10 + 861, 20 + 654};
    SendMessageW(rig.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    pump();
    EXPECT_EQ(rig.window->dpi(), 144u);
    const SIZE outer = outerSize(rig.hwnd());
    EXPECT_EQ(outer.cx, 861);
    EXPECT_EQ(outer.cy, 654);
    const RECT text = placeIn(rig.hwnd(), rig.control(ControlId::Text1));
    EXPECT_EQ(text.left, 744);
    EXPECT_EQ(text.top, 24);
    EXPECT_EQ(text.right - text.left, 26); // 7440..7695 twips: 744 to 769.5, rounded to 770
    const RECT option = placeIn(rig.hwnd(), rig.control(ControlId::Option1));
    EXPECT_EQ(option.left, 360 + 12);
    EXPECT_EQ(option.top, 84 + 24);
    EXPECT_EQ(rig.window->zoneMap().zoneRect(0).width, 328); // 3276.75 twips
}

// The zone map's picture: black, the zones in their colours where the model puts them, the
// reverse zone only with reverse on, the marker in bright green where the stick is.
TEST_F(Win32Window, ZoneMapPaintsZonesAndMarker) {
    // No settings files: the zones ResetAll gives.
    Rig rig(false);
    rig.answers = {IDNO, IDOK, IDNO};
    rig.start();
    HWND map = rig.control(ControlId::Frame1);
    const auto picture = [map] { return Picture(map); };
    // Points in pixels (a twip is 1/15 pixel): zone 0 spans y 100 to 118, zone 2 the
    // bottom-left corner, zone 7 (reverse) x 168 to 185, y 185 to 202.
    struct Probe {
        const char* name;
        int x, y;
        COLORREF colour;
    };
    const Probe resting[] = {
        {"neutral", 5, 110, RGB(128, 128, 128)}, {"gap", 100, 50, RGB(0, 0, 0)},
        {"gear 2", 3, 216, RGB(0, 0, 192)},      {"gear 3", 40, 1, RGB(0, 128, 128)},
        {"gear 6", 216, 216, RGB(128, 0, 0)},    {"no reverse", 176, 195, RGB(0, 0, 0)},
    };
    auto at = picture();
    for (const Probe& p : resting) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(at(p.x, p.y), p.colour);
    }
    rig.click(ControlId::Check5);
    EXPECT_EQ(picture()(176, 195), RGB(128, 0, 128));

    // The stick in the middle of the black gap above neutral: green pixels around its
    // place, none elsewhere.
    rig.tick(16000, 16000);
    const PixelRect marker = rig.window->zoneMap().markerRect();
    EXPECT_EQ(marker.left, 47); // 16000 / 20 - 100 = 700 twips
    EXPECT_EQ(marker.top, 47);
    at = picture();
    int green = 0;
    int greenOutside = 0;
    for (int y = 0; y < 218; ++y) {
        for (int x = 0; x < 218; ++x) {
            const COLORREF c = at(x, y);
            // The text may be smoothed at its edges: green enough counts.
            if (GetGValue(c) > 160 && GetRValue(c) < 96 && GetBValue(c) < 96) {
                const bool inside = x >= marker.left && x < marker.left + marker.width &&
                                    y >= marker.top && y < marker.top + marker.height;
                ++(inside ? green : greenOutside);
            }
        }
    }
    EXPECT_GT(green, 3);
    EXPECT_EQ(greenOutside, 0);
}

// A zone that is hidden, or whose width or height is negative or zero, draws nothing; the
// zones above it in the stack cover it where they overlap.
TEST_F(Win32Window, ZoneMapDrawsOnlyZonesWithASize) {
    Rig rig;
    rig.start();
    ZoneMapControl& map = rig.window->zoneMap();
    ZoneMapView view;
    view.background = Rgb{0, 0, 0};
    view.markerLeft = -1000; // off the map
    view.markerTop = -1000;
    const Rgb blue{0, 0, 192};
    const Rgb teal{0, 128, 128};
    for (ZoneRectView& z : view.zones) {
        z = ZoneRectView{0, 0, 0, 0, false, blue, {}};
    }
    // 1500 twips are 100 pixels.
    view.zones[1] = ZoneRectView{0, 0, 1500, 1500, true, blue, {}};   // drawn
    view.zones[2] = ZoneRectView{750, 0, 1500, 1500, true, teal, {}}; // covers 1's right half
    view.zones[3] = ZoneRectView{0, 1500, -750, 750, true, teal, {}}; // negative width
    view.zones[4] = ZoneRectView{0, 1500, 750, -750, true, teal, {}}; // negative height
    view.zones[5] = ZoneRectView{0, 1500, 750, 750, false, teal, {}}; // hidden
    map.showView(view, true);
    EXPECT_TRUE(map.zoneDrawn(1));
    EXPECT_FALSE(map.zoneDrawn(3));
    EXPECT_FALSE(map.zoneDrawn(4));
    EXPECT_FALSE(map.zoneDrawn(5));
    const Picture at(rig.control(ControlId::Frame1));
    EXPECT_EQ(at(20, 80), RGB(0, 0, 192));
    EXPECT_EQ(at(80, 80), RGB(0, 128, 128));
    for (const auto& [x, y] : {std::pair{20, 120}, {5, 105}, {45, 145}, {150, 150}}) {
        EXPECT_EQ(at(x, y), RGB(0, 0, 0)) << x << "," << y;
    }
}

// The menu bar as the model gives it: four menus, their items and separators; a command
// reaches the model.
TEST_F(Win32Window, MenuBarIsTheModels) {
    Rig rig;
    rig.start();
    HMENU bar = GetMenu(rig.hwnd());
    ASSERT_NE(bar, nullptr);
    const auto captionOf = [](HMENU menu, int position) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
        return std::wstring(text);
    };
    ASSERT_EQ(GetMenuItemCount(bar), 5);
    EXPECT_EQ(captionOf(bar, 0), L"File&&Option/文件与设置"); // shown as one "&"
    EXPECT_EQ(captionOf(bar, 1), L"Generate File/生成文件");
    EXPECT_EQ(captionOf(bar, 2), L"Utlities/工具");
    EXPECT_EQ(captionOf(bar, 3), L"Output/输出");
    EXPECT_EQ(captionOf(bar, 4), L"Help/帮助");
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(captionOf(file, 0), L"Profile/配置文件");
    EXPECT_EQ(captionOf(file, 1), L"Key/按键");
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(captionOf(file, 3), L"Reset all/重置所有选项");
    HMENU key = GetSubMenu(file, 1);
    ASSERT_EQ(GetMenuItemCount(key), 3);
    EXPECT_EQ(GetMenuState(key, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(captionOf(key, 2), L"Reload/重载 key.cfg");
    EXPECT_EQ(GetMenuItemID(key, 2),
              static_cast<UINT>(MainWindow::commandIdOf(CommandId::MenuReload)));
    HMENU output = GetSubMenu(bar, 3);
    ASSERT_EQ(GetMenuItemCount(output), 3);
    const auto checks = [&] {
        std::string marks;
        for (int i = 0; i < 3; ++i) {
            marks += (GetMenuState(output, i, MF_BYPOSITION) & MF_CHECKED) != 0 ? 'x' : '-';
        }
        return marks;
    };
    EXPECT_EQ(checks(), "x--");
    rig.menu(CommandId::MenuOutputBoth);
    rig.window->syncView();
    EXPECT_EQ(checks(), "--x");
    rig.menu(CommandId::MenuOutputKeys);
    rig.window->syncView();
    EXPECT_EQ(checks(), "x--");
    HMENU help = GetSubMenu(bar, 4);
    ASSERT_EQ(GetMenuItemCount(help), 6);
    EXPECT_EQ(captionOf(help, 5), L"关于");

    rig.menu(CommandId::MenuAbout);
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text.rfind(L"Trelvane beta1", 0), 0u);
}

// Tab moves through the controls in the model's order; disabled and hidden ones are passed.
TEST_F(Win32Window, TabOrderIsTheModels) {
    Rig rig;
    rig.start();
    rig.click(ControlId::Check5); // shows "R"
    rig.click(ControlId::Check1); // enables the selector
    std::vector<std::string> order;
    HWND first = rig.control(ControlId::Text1);
    HWND w = first;
    do {
        const int id = GetDlgCtrlID(w) - MainWindow::controlIdOf(ControlId::Frame1);
        order.emplace_back(nameOf(static_cast<ControlId>(id)));
        w = GetNextDlgTabItem(rig.hwnd(), w, FALSE);
    } while (w != nullptr && w != first && order.size() < 40);
    const std::vector<std::string> expected = {
        "Text1",      "Option1",    "Option2",    "Check3",     "Command5",   "Check2",
        "Command4",   "Check4",     "Command6",   "Check5",     "Command7",   "Check1",
        "OptionG(6)", "OptionG(5)", "OptionG(4)", "OptionG(3)", "OptionG(2)", "OptionG(1)",
        "OptionG(0)", "Command3",   "OptionG(7)",
    };
    EXPECT_EQ(order, expected);
}

// Closing the window, and the end of the session, release the key the shifter holds down.
TEST_F(Win32Window, ClosingAndEndingTheSessionReleaseHeldKeys) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"close", WM_CLOSE, 0},
        {"log off or shut down", WM_ENDSESSION, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.start();
        rig.tickIntoGear3();
        const auto gear3 = static_cast<std::uint16_t>(rig.form->shifter().keys.ScanKeyTable[3]);
        const std::vector<RecordedEvent> pressed = rig.keys.take();
        ASSERT_FALSE(pressed.empty());
        ASSERT_EQ(pressed.back(), RecordedEvent::scanDown(gear3));
        EXPECT_EQ(SendMessageW(rig.hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
        SendMessageW(rig.hwnd(), c.message, c.wParam, 0);
        pump();
        EXPECT_TRUE(rig.form->isClosed());
        const std::vector<RecordedEvent> released = rig.keys.take();
        EXPECT_NE(std::find(released.begin(), released.end(), RecordedEvent::scanUp(gear3)),
                  released.end());
        // Nothing ticks after that.
        rig.window->tick();
        EXPECT_TRUE(rig.keys.take().empty());
    }
}

// The status lines the window shows: each a static control of its own.
std::vector<HWND> statusLines(const Rig& rig) {
    std::vector<HWND> lines;
    for (std::size_t i = 0;; ++i) {
        HWND w = GetDlgItem(rig.hwnd(), MainWindow::statusLineIdOf(i));
        if (w == nullptr) {
            return lines;
        }
        lines.push_back(w);
    }
}

std::vector<std::wstring> statusTexts(const Rig& rig) {
    std::vector<std::wstring> texts;
    for (HWND w : statusLines(rig)) {
        texts.push_back(textOf(w));
    }
    return texts;
}

// The model's status lines lie at the foot of the client area, one line each, below
// Resize Effect Zone, and the window grows to hold them; they follow the model as sticks come
// and go, keys stop and start going out, and the device id changes. A click on a line opens
// its details.
TEST_F(Win32Window, StatusLinesLieAtTheFootAndOpenTheirDetails) {
    Rig rig;
    rig.stick.sticks = std::vector<StickInfo>{{0, "Wheel"}, {2, "Stick"}};
    rig.start();
    const std::wstring wheel = L"Joystick 0: Wheel / 摇杆 0：Wheel";
    const std::wstring blocked = L"Keys cannot be sent — details / 无法发送按键 — 详情";
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<std::wstring> lines;
    };
    const Step steps[] = {
        {"at start: the stick the device id reads", [] {}, {wheel}},
        {"keys refused, on several ticks: said once",
         [&] {
             rig.keys.failSends = true;
             rig.tickIntoGear3();
             rig.tick(30000, 2000);
             rig.tick(32767, 32767);
         },
         {wheel, blocked}},
        {"keys go out again",
         [&] {
             rig.keys.failSends = false;
             rig.tickIntoGear3();
             rig.tick(32767, 32767);
         },
         {wheel}},
        {"the wheel unplugged",
         [&] {
             rig.stick.plug({{2, "Stick"}});
             rig.tick(32767, 32767);
         },
         {L"No joystick 0; connected: 2 Stick / 没有摇杆 0；已连接：2 Stick"}},
        {"the device id of the stick typed",
         [&] {
             SetWindowTextW(rig.control(ControlId::Text1), L"2");
             pump();
         },
         {L"Joystick 2: Stick / 摇杆 2：Stick"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        rig.window->syncView();
        pump();
        EXPECT_EQ(statusTexts(rig), s.lines);
        const SIZE outer = outerSize(rig.hwnd());
        EXPECT_EQ(outer.cx, 574);
        // Stacked upwards from the foot of the client area to the foot of Resize Effect Zone
        // (6255 twips), one line of text each.
        RECT client{};
        GetClientRect(rig.hwnd(), &client);
        int bottom = client.bottom;
        const std::vector<HWND> lines = statusLines(rig);
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            const RECT r = placeIn(rig.hwnd(), *line);
            EXPECT_EQ(r.bottom, bottom);
            EXPECT_GE(r.bottom - r.top, 13);
            EXPECT_LT(r.bottom - r.top, 26);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, client.right);
            EXPECT_TRUE(IsWindowVisible(*line));
            const POINT inside{r.left + 2, r.top + (r.bottom - r.top) / 2};
            EXPECT_EQ(ChildWindowFromPointEx(rig.hwnd(), inside, CWP_SKIPINVISIBLE), *line);
            bottom = r.top;
        }
        EXPECT_EQ(bottom, 417);
    }

    // A click on the line opens the model's box with the whole text.
    const std::vector<HWND> lines = statusLines(rig);
    ASSERT_EQ(lines.size(), 1u);
    rig.boxes.clear();
    SendMessageW(lines[0], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(lines[0], WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    pump();
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].flags, static_cast<UINT>(MB_OK));
    EXPECT_EQ(rig.boxes[0].owner, rig.hwnd());
    EXPECT_EQ(rig.boxes[0].text.rfind(L"Device ID 2 chooses the joystick to read.", 0), 0u);
}

// With status lines, at each height the window takes and at 96, 144 and 192 DPI: no control
// the window shows lies under the status lines or is cut by them, the window grows to hold
// them at the foot of its client area, and a click on the lower part of Redraw presses
// Redraw rather than opening a line's details.
TEST_F(Win32Window, StatusLinesLieBelowTheControlsShown) {
    struct Height {
        const char* name;
        int editingClicks;
        float twips;
    };
    const Height heights[] = {
        {"first start", 0, 6540}, {"editing", 1, 7200}, {"editing off", 2, 5000}};
    for (const unsigned dpi : {96u, 144u, 192u}) {
        for (const Height& h : heights) {
            SCOPED_TRACE(std::to_string(dpi) + " DPI, " + h.name);
            Rig rig;
            rig.stick.sticks = std::vector<StickInfo>{{0, "Wheel"}};
            rig.start();
            rig.keys.failSends = true; // a second line: keys cannot be sent
            rig.tickIntoGear3();
            if (dpi != 96) {
                RECT suggested{0, 0, pixels(Form2::kWindowWidth, dpi), pixels(6540, dpi)};
                SendMessageW(rig.hwnd(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                             reinterpret_cast<LPARAM>(&suggested));
                pump();
            }
            ASSERT_EQ(rig.window->dpi(), dpi);
            for (int i = 0; i < h.editingClicks; ++i) {
                rig.click(ControlId::Check1);
            }
            rig.window->syncView();
            pump();
            EXPECT_EQ(rig.form->windowHeight(), h.twips);

            RECT client{};
            GetClientRect(rig.hwnd(), &client);
            const std::vector<HWND> lines = statusLines(rig);
            ASSERT_EQ(lines.size(), 2u);
            // The lines, one under the other, end the client area.
            const RECT first = placeIn(rig.hwnd(), lines.front());
            const RECT last = placeIn(rig.hwnd(), lines.back());
            EXPECT_EQ(last.bottom, client.bottom);
            const RECT status{0, first.top, client.right, last.bottom};
            for (std::size_t i = 0; i < kControlCount; ++i) {
                const auto id = static_cast<ControlId>(i);
                HWND w = rig.control(id);
                if (w == nullptr || !IsWindowVisible(w)) {
                    continue;
                }
                const RECT place = placeIn(rig.hwnd(), w);
                RECT shown{};
                if (!IntersectRect(&shown, &place, &client)) {
                    continue;
                }
                RECT under{};
                EXPECT_FALSE(IntersectRect(&under, &shown, &status)) << nameOf(id);
                EXPECT_TRUE(EqualRect(&shown, &place)) << nameOf(id) << " is cut";
            }

            HWND redraw = rig.control(ControlId::Command3);
            if (!IsWindowVisible(redraw)) {
                // Below the controls shown: only where the window cuts Frame2 near its top.
                EXPECT_EQ(h.twips, 5000);
                continue;
            }
            const RECT r = placeIn(rig.hwnd(), redraw);
            POINT lowerPart{(r.left + r.right) / 2, r.bottom - 3};
            ClientToScreen(rig.hwnd(), &lowerPart);
            HWND hit = WindowFromPoint(lowerPart);
            EXPECT_EQ(hit, redraw);
            if (hit != redraw) {
                continue;
            }
            rig.boxes.clear();
            POINT at = lowerPart;
            ScreenToClient(hit, &at);
            SendMessageW(hit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
            SendMessageW(hit, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            pump();
            const Zone& neutral = rig.form->shifter().zones[0];
            EXPECT_EQ(neutral.XMAX - neutral.XMIN, 50); // shrunk around its centre
            EXPECT_TRUE(rig.boxes.empty());
        }
    }
}

// While the program in front runs with higher rights (a game run as administrator), a status
// line says that it cannot receive the keys, and its details say what to do; the line goes
// when that program is no longer in front. The window asks at most four times a second.
TEST_F(Win32Window, AGameOfHigherRightsInFrontIsSaidInTheStatusLine) {
    Rig rig;
    rig.start();
    bool outranksUs = false;
    int asked = 0;
    std::optional<std::chrono::steady_clock::time_point> firstAsked;
    rig.window->setKeyTargetCheck([&] {
        ++asked;
        if (!firstAsked) {
            firstAsked = std::chrono::steady_clock::now();
        }
        return outranksUs;
    });
    const std::wstring line = L"Game runs as administrator: no keys reach it — details / "
                              L"游戏以管理员身份运行：收不到按键 — 详情";
    // Ticks until `condition` holds, for 20 seconds at most.
    const auto ticksUntil = [&](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            rig.tick(32767, 32767);
        }
        return condition();
    };
    ASSERT_TRUE(ticksUntil([&] { return asked > 0; }));
    EXPECT_TRUE(statusTexts(rig).empty());

    outranksUs = true;
    ASSERT_TRUE(ticksUntil([&] { return !statusTexts(rig).empty(); }));
    EXPECT_EQ(statusTexts(rig), std::vector<std::wstring>{line});
    rig.boxes.clear();
    const HWND shown = statusLines(rig).front();
    SendMessageW(shown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(shown, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    pump();
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text.rfind(L"The program in front runs with higher rights than "
                                      L"Trelvane (as administrator)",
                                      0),
              0u);
    EXPECT_NE(rig.boxes[0].text.find(L"start it as administrator too"), std::wstring::npos);
    EXPECT_NE(rig.boxes[0].text.find(L"以管理员身份运行"), std::wstring::npos);

    outranksUs = false;
    ASSERT_TRUE(ticksUntil([&] { return statusTexts(rig).empty(); }));
    const auto elapsed = std::chrono::steady_clock::now() - *firstAsked;
    EXPECT_LE(asked, 1 + elapsed / std::chrono::milliseconds(250));
}

// Ticks that change nothing shown draw nothing.
TEST_F(Win32Window, RestingTicksDrawNothing) {
    Rig rig;
    rig.start();
    rig.tick(32767, 32767);
    const std::uint64_t frames = rig.window->frameCount();
    for (int i = 0; i < 200; ++i) {
        rig.stick.push(32767, 32767);
        rig.window->tick();
    }
    pump();
    EXPECT_EQ(rig.window->frameCount(), frames);
    EXPECT_EQ(rig.window->tickCount(), 201u);
}

// The real message loop with Timer1 for two seconds, the stick moving all the while: the
// rate is reported, not judged (wine re-checks for a joystick now and then, and the machine
// is shared).
TEST_F(Win32Window, TickRateOfTheMessageLoop) {
    Rig rig;
    rig.start();
    for (std::uint32_t i = 0; i < 5000; ++i) {
        rig.stick.push(30000 + (i % 400) * 10, 32767);
    }
    const auto start = std::chrono::steady_clock::now();
    const int exitCode = rig.window->run(std::chrono::milliseconds(2000));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(exitCode, 0);
    const double ticks = static_cast<double>(rig.window->tickCount());
    const double frames = static_cast<double>(rig.window->frameCount());
    std::printf("tick rate: %.0f ticks/s, %.0f frames/s (frame interval %lld ms), %s timer\n",
                ticks / seconds, frames / seconds,
                static_cast<long long>(rig.window->frameInterval().count()),
                rig.window->highResolutionTimer() ? "high-resolution" : "normal");
    RecordProperty("ticks_per_s", static_cast<int>(ticks / seconds));
    EXPECT_GT(ticks, 0);
    // The readout changed on every tick; the frames did not follow it.
    EXPECT_LT(frames, ticks / 4);
}

// A loop the system runs for the window instead of the window's own: the message that starts
// it, as the system sends or posts it to `target`, and the message that ends it. Ended with
// the mouse button let go over a caption button, the cursor leaves the window first, so that
// nothing is clicked.
struct SystemLoop {
    const char* name;
    bool inTheField; // the device-id field's own loop, not the window's
    UINT message;
    WPARAM wParam;
    // lParam: a point on the title bar or in the field, the key given with Alt, or nothing.
    enum class Given { Caption, Field, Space, Nothing } given;
    UINT endMessage;
    WPARAM endWParam;
    bool cursorAway;
};

// The window's thread inside the message that runs the system's loop, as the window's
// procedure sees it: a subclass of the target window marks the time in it.
struct LoopWatch {
    UINT message = 0;
    std::atomic<bool> inside = false;
    std::atomic<bool> left = false;
    std::atomic<int> ticksInside = 0;
    std::atomic<bool> keyUpInside = false;

    static LRESULT CALLBACK proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
        auto* watch = reinterpret_cast<LoopWatch*>(data);
        if (message != watch->message) {
            return DefSubclassProc(w, message, wParam, lParam);
        }
        watch->inside = true;
        const LRESULT result = DefSubclassProc(w, message, wParam, lParam);
        watch->inside = false;
        watch->left = true;
        return result;
    }
};

// The system runs its own loop for the window, in every way the user can start one; the
// stick, in gear 3, goes back to neutral meanwhile. Timer1 goes on ticking inside that loop
// and the gear key goes up there, without waiting for the loop to end.
TEST_F(Win32Window, TicksGoOnInsideEveryLoopOfTheSystem) {
    using Given = SystemLoop::Given;
    const SystemLoop loops[] = {
        {"holding the minimize button", false, WM_NCLBUTTONDOWN, HTMINBUTTON, Given::Caption,
         WM_LBUTTONUP, 0, true},
        {"holding the close button", false, WM_NCLBUTTONDOWN, HTCLOSE, Given::Caption, WM_LBUTTONUP,
         0, true},
        {"holding the title bar: a move", false, WM_NCLBUTTONDOWN, HTCAPTION, Given::Caption,
         WM_LBUTTONUP, 0, false},
        {"the window menu from the icon", false, WM_NCLBUTTONDOWN, HTSYSMENU, Given::Caption,
         WM_CANCELMODE, 0, false},
        {"Alt: the menu bar", false, WM_SYSCOMMAND, SC_KEYMENU, Given::Nothing, WM_CANCELMODE, 0,
         false},
        {"Alt+Space: the window menu", false, WM_SYSCOMMAND, SC_KEYMENU, Given::Space,
         WM_CANCELMODE, 0, false},
        {"a move with the keyboard", false, WM_SYSCOMMAND, SC_MOVE, Given::Nothing, WM_KEYDOWN,
         VK_ESCAPE, false},
        {"the field's own menu", true, WM_CONTEXTMENU, 0, Given::Field, WM_CANCELMODE, 0, false},
    };
    for (const SystemLoop& loop : loops) {
        SCOPED_TRACE(loop.name);
        Rig rig;
        rig.start();
        rig.tickIntoGear3();
        ASSERT_TRUE(rig.form->keyOutput().anyKeyHeld());
        // Still in gear for the few ticks the window's loop may run before the message.
        for (int i = 0; i < 10; ++i) {
            rig.stick.push(30000, 2000);
        }
        for (int i = 0; i < 100000; ++i) {
            rig.stick.push(32767, 32767);
        }
        HWND target = loop.inTheField ? rig.control(ControlId::Text1) : rig.hwnd();
        LoopWatch watch;
        watch.message = loop.message;
        ASSERT_TRUE(
            SetWindowSubclass(target, &LoopWatch::proc, 1, reinterpret_cast<DWORD_PTR>(&watch)));
        rig.window->setAfterTick([&] {
            if (watch.inside) {
                ++watch.ticksInside;
                if (!rig.form->keyOutput().anyKeyHeld()) {
                    watch.keyUpInside = true;
                }
            }
        });
        RECT r{};
        GetWindowRect(target, &r);
        LPARAM lParam = 0;
        if (loop.given == Given::Caption) {
            lParam = MAKELPARAM(r.left + (r.right - r.left) * 2 / 3,
                                r.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2);
        } else if (loop.given == Given::Field) {
            lParam = MAKELPARAM(r.left + 4, r.top + 4);
        } else if (loop.given == Given::Space) {
            lParam = ' ';
        }
        const WPARAM wParam =
            loop.message == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(target) : loop.wParam;
        PostMessageW(target, loop.message, wParam, lParam);

        // Ends the loop once it has ticked enough, or after a long while without.
        std::atomic<bool> timedOut = false;
        std::thread ender([&] {
            for (int i = 0; i < 1500 && !(watch.ticksInside >= 20 && watch.keyUpInside); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            timedOut = !(watch.ticksInside >= 20 && watch.keyUpInside);
            if (loop.cursorAway) {
                // Posted, the move comes before the button is let go; the one the system makes
                // of the cursor's jump might come after it.
                SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
                PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(-1, -1));
            }
            PostMessageW(target, loop.endMessage, loop.endWParam, MAKELPARAM(-1, -1));
        });
        while (!watch.left) {
            rig.window->run(std::chrono::milliseconds(50));
        }
        ender.join();
        RemoveWindowSubclass(target, &LoopWatch::proc, 1);
        EXPECT_FALSE(timedOut);
        EXPECT_GE(watch.ticksInside, 20);
        EXPECT_TRUE(watch.keyUpInside) << "the gear key waited for the loop to end";
        EXPECT_TRUE(IsWindowVisible(rig.hwnd()) && !IsIconic(rig.hwnd()));
    }
}

} // namespace
} // namespace trelvane::win32
