// The Win32 window with recording backends under wine, and what its tests look at.
#pragma once

#include "platform/null/NullDesktop.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/windows/WinKeyInjector.h"
#include "ui/Form2.h"
#include "ui/win32/MainWindow.h"
#include "ui/win32/Win32Dialogs.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace trelvane::win32 {

#ifndef TRELVANE_TEST_DATA_DIR
// Without a definition from the build, the data is looked up relative to the working directory.
#define TRELVANE_TEST_DATA_DIR "tests/data"
#endif

inline const std::string kFolder = "C:\\Trelvane";

// Binary mode keeps the line endings as they are in the file. A file that cannot be opened gives
// an empty string.
inline std::string readData(const char* name) {
    std::ifstream in(std::string(TRELVANE_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::wstring textOf(HWND w) {
    // The reported length may exceed the real one and leaves out the NUL. So the buffer gets one
    // more character, and the count GetWindowTextW returns then cuts it to the text itself.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Names longer than 63 characters come back cut.
inline std::wstring classOf(HWND w) {
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    return name;
}

// A window's place in the client area of `top`.
inline RECT placeIn(HWND top, HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // A RECT is laid out as two POINTs, so both corners are converted in one call.
    MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline SIZE outerSize(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

inline bool isChecked(HWND w) {
    return SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Handles what is waiting in the queue: paints, notifications.
inline void pump() {
    MSG msg;
    // PeekMessageW does not wait, so this ends as soon as the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What a window paints through WM_PRINTCLIENT, pixel by pixel.
class Picture {
public:
    explicit Picture(HWND w) {
        RECT r{};
        GetClientRect(w, &r);
        m_width = r.right;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = r.right;
        // A negative height makes the bitmap top-down, so row 0 is the top row and y needs no
        // flipping.
        info.bmiHeader.biHeight = -r.bottom;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageW(w, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        // GDI may batch its drawing; the flush completes it before the bits are read directly.
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        // At 32 bits a pixel the rows have no padding, so width times height values lie in one
        // run. They are copied because the bits go away with the bitmap.
        m_pixels.assign(first, first + r.right * r.bottom);
        // The bitmap has to be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    // The bitmap holds red in the high byte and blue in the low one, the reverse of a COLORREF:
    // 0x0000C0 becomes RGB(0, 0, 192). Coordinates are not checked and must lie inside the client
    // area.
    COLORREF operator()(int x, int y) const {
        const std::uint32_t p = m_pixels[static_cast<std::size_t>(y * m_width + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    LONG m_width = 0;
    std::vector<std::uint32_t> m_pixels;
};

// One message box as MessageBoxW was asked to show it.
struct SeenBox {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring title;
    UINT flags = 0;
};

// One file dialog as GetOpenFileNameW or GetSaveFileNameW was asked to show it.
struct SeenFileDialog {
    bool save = false;
    std::wstring filter; // with its NULs
    std::wstring initialFolder;
    DWORD flags = 0;
    std::wstring defaultExtension;
};

// The window with recording backends: a scripted stick, recorded keys, settings files in
// memory, and Win32Dialogs whose system calls are stand-ins that record and answer. `keys`
// hears every key operation the engine asks for; the events go to `injector` when one is
// given (the real SendInput), else into `keys` as well.
class Rig {
public:
    explicit Rig(bool withSettingsFiles = true, KeyInjector* injector = nullptr) {
        if (withSettingsFiles) {
            files.files[kFolder + "/default.cfg"] = readData("default.cfg");
            files.files[kFolder + "/key.cfg"] = readData("key.cfg");
        }
        Win32Dialogs::SystemCalls calls;
        calls.messageBox = [this](HWND owner, const wchar_t* text, const wchar_t* title,
                                  UINT flags) {
            boxes.push_back(SeenBox{owner, text, title, flags});
            // Queued answers are used up one per box, in order, whatever buttons the box has. With
            // none queued, the box gets the answer Enter would give: OK, or the default one of Yes
            // and No.
            if (!answers.empty()) {
                const int answer = answers.front();
                answers.pop_front();
                return answer;
            }
            if ((flags & MB_TYPEMASK) == MB_OK) {
                return IDOK;
            }
            return (flags & MB_DEFMASK) == MB_DEFBUTTON2 ? IDNO : IDYES;
        };
        const auto fileDialog = [this](bool save, OPENFILENAMEW& d) {
            SeenFileDialog seen;
            seen.save = save;
            // The filter is a run of NUL-terminated strings closed by an empty one. Each string is
            // kept with its own NUL, but the closing NUL is not: the two pairs "(*.cfg)", "*.cfg"
            // and "(*.*)", "*.*" give 20 characters and 4 NULs, 24 in all.
            for (const wchar_t* p = d.lpstrFilter; p != nullptr && *p != L'\0';
                 p += std::wcslen(p) + 1) {
                seen.filter += p;
                seen.filter.push_back(L'\0');
            }
            seen.initialFolder = d.lpstrInitialDir != nullptr ? d.lpstrInitialDir : L"";
            seen.flags = d.Flags;
            seen.defaultExtension = d.lpstrDefExt != nullptr ? d.lpstrDefExt : L"";
            fileDialogs.push_back(seen);
            // No queued path means the user cancelled; the dialog has been recorded by then all
            // the same.
            if (pickedPaths.empty()) {
                return false;
            }
            const std::wstring path = pickedPaths.front();
            pickedPaths.pop_front();
            // Cuts a path that does not fit the caller's buffer and still ends it with a NUL.
            lstrcpynW(d.lpstrFile, path.c_str(), static_cast<int>(d.nMaxFile));
            return true;
        };
        // Both calls hold their own copy of fileDialog, since the local one ends with the
        // constructor.
        calls.openFileName = [fileDialog](OPENFILENAMEW& d) { return fileDialog(false, d); };
        calls.saveFileName = [fileDialog](OPENFILENAMEW& d) { return fileDialog(true, d); };
        dialogs = std::make_unique<Win32Dialogs>(calls);
        form =
            std::make_unique<Form2>(Form2Services{stick, injector != nullptr ? *injector : keys,
                                                  keys, *dialogs, files, desktop, kFolder, &keys});
        window = std::make_unique<MainWindow>(*form, &WinKeyInjector::isOwnKey);
    }
    ~Rig() {
        // The window goes first, while the form and the backends it works with still exist. The
        // pump then empties the thread's queue, so that a later Rig in the same test does not
        // start with leftover messages.
        window.reset();
        pump();
    }

    // The start-up sequence, then the window shown, as the program does it.
    void start() {
        // Loading comes before the owner is set, so a box asked for during start-up is recorded
        // with a null owner. The view is synced before the window is shown, so it first appears
        // with the loaded settings.
        form->load();
        dialogs->setOwner(window->hwnd());
        window->syncView();
        window->show(SW_SHOWNORMAL);
        pump();
    }

    HWND hwnd() const { return window->hwnd(); }
    HWND control(ControlId id) const { return window->controlWindow(id); }
    void click(ControlId id) {
        // Sent, not posted: the click has been handled when this returns, and the pump deals with
        // what it left in the queue.
        SendMessageW(control(id), BM_CLICK, 0, 0);
        pump();
    }
    void menu(CommandId id) {
        // A zero high word and a zero lParam mark the command as coming from a menu, not from a
        // control.
        SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(MainWindow::commandIdOf(id), 0), 0);
        pump();
    }
    void tick(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
        // The sample is queued before the tick that is to read it. The tick is called directly,
        // without the timer, so a test decides how many there are; the sync and the pump then
        // bring the controls up to date for its checks.
        stick.push(x, y, buttons);
        window->tick();
        window->syncView();
        pump();
    }
    // Neutral, the gap, gear 3: gear 3's key goes down.
    void tickIntoGear3() {
        tick(32767, 32767);
        tick(32767, 20000);
        tick(30000, 2000);
    }

    // Members are destroyed in reverse order, so the backends declared here outlast the dialogs,
    // the form and the window below that use them. Keep those three last.
    ScriptedStickReader stick;
    RecordingKeyInjector keys;
    MemoryFileAccess files;
    NullDesktop desktop;
    std::vector<SeenBox> boxes;
    // Answers for the coming message boxes, first in first out; fill it before the action that
    // opens them.
    std::deque<int> answers;
    std::vector<SeenFileDialog> fileDialogs;
    // Paths for the coming file dialogs, open and save alike, in the order they are shown.
    std::deque<std::wstring> pickedPaths;
    std::unique_ptr<Win32Dialogs> dialogs;
    std::unique_ptr<Form2> form;
    std::unique_ptr<MainWindow> window;
};

class Win32Window : public ::testing::Test {
protected:
    // Runs once before the first test of a suite, so the standard control classes are registered
    // before a Rig creates its window.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }
};

} // namespace trelvane::win32
