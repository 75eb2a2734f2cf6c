// trelvane.exe itself under wine: its resources (icon, manifest, version), a run from start
// to close, a second copy, its usage, and its watchdog when it is ended outright in gear.
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinKeyInjector.h"
#include "tests/windows/WinTestSupport.h"
#include "tests/windows/WinmmStandIn.h"
#include "ui/win32/MainWindow.h"

#include <tlhelp32.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace trelvane {
namespace {

using wintest::KeyboardHook;
using wintest::pathOf;
using wintest::SeenKey;
using wintest::TempFolder;
namespace fs = std::filesystem;

const fs::path kProgram = pathOf(TRELVANE_WINDOW_PROGRAM);

void copyData(const char* name, const TempFolder& folder) {
    fs::copy_file(pathOf(std::string(TRELVANE_TEST_DATA_DIR) + "/" + name), pathOf(folder / name));
}

TEST(WindowProgram, CarriesItsIconManifestAndVersion) {
    HMODULE program = LoadLibraryExW(kProgram.c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << errorText(GetLastError());
    // The icon holds a 256 px image (a width of 0 in the group), which Explorer shows in its
    // large views, and it makes an icon of that size.
    HRSRC group = FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(program, group)));
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    ASSERT_EQ(SizeofResource(program, group), 6u + 14u * count);
    WORD largest = 0;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* entry = directory + 6 + 14 * i;
        if (entry[0] == 0 && entry[1] == 0) {
            largest = *reinterpret_cast<const WORD*>(entry + 12);
        }
    }
    ASSERT_NE(largest, 0) << "no 256 px image";
    HRSRC image = FindResourceW(program, MAKEINTRESOURCEW(largest), RT_ICON);
    ASSERT_NE(image, nullptr);
    HICON icon = CreateIconFromResourceEx(
        static_cast<BYTE*>(LockResource(LoadResource(program, image))),
        SizeofResource(program, image), TRUE, 0x00030000, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << errorText(GetLastError());
    ICONINFO iconInfo{};
    ASSERT_TRUE(GetIconInfo(icon, &iconInfo));
    BITMAP bitmap{};
    GetObjectW(iconInfo.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 256);
    EXPECT_EQ(bitmap.bmHeight, 256);
    DeleteObject(iconInfo.hbmColor);
    DeleteObject(iconInfo.hbmMask);
    DestroyIcon(icon);
    HRSRC manifest = FindResourceW(program, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(program, manifest)));
    const std::string xml(text, SizeofResource(program, manifest));
    EXPECT_NE(xml.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(xml.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    HRSRC version = FindResourceW(program, MAKEINTRESOURCEW(1), RT_VERSION);
    ASSERT_NE(version, nullptr);
    const auto* info = static_cast<const char*>(LockResource(LoadResource(program, version)));
    const std::size_t size = SizeofResource(program, version);
    const std::wstring strings(reinterpret_cast<const wchar_t*>(info), size / sizeof(wchar_t));
    EXPECT_NE(strings.find(L"Trelvane"), std::wstring::npos);
    EXPECT_NE(strings.find(L"trelvane.exe"), std::wstring::npos);
    FreeLibrary(program);
}

// The text of a message box of another process.
std::wstring boxText(HWND box) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);
    return text;
}

// trelvane.exe started on `folder`, or with `arguments`; its process and thread handles are
// closed when it goes.
class ProgramRun {
public:
    explicit ProgramRun(const TempFolder& folder, const fs::path& program = kProgram)
        : ProgramRun(L"--folder " + quoteArgument(folder.path().wstring()), program) {}
    explicit ProgramRun(const std::wstring& arguments, const fs::path& program = kProgram) {
        std::wstring commandLine = quoteArgument(program.wstring()) + L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &m_process) != 0;
        m_error = m_started ? 0 : GetLastError();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    ~ProgramRun() {
        if (m_started) {
            if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(m_process.hProcess, 99);
                WaitForSingleObject(m_process.hProcess, 20000);
            }
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
    }
    bool started() const { return m_started; }
    std::string error() const { return errorText(m_error); }
    bool running() const { return WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD processId() const { return m_process.dwProcessId; }
    // The first visible top-level window of the class `windowClass` that the program shows
    // within 15 seconds; none if it ends first.
    HWND waitForWindow(const wchar_t* windowClass) const {
        for (int i = 0; i < 300; ++i) {
            if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) {
                return nullptr;
            }
            for (HWND found = FindWindowExW(nullptr, nullptr, windowClass, nullptr);
                 found != nullptr; found = FindWindowExW(nullptr, found, windowClass, nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(found, &owner);
                if (owner == m_process.dwProcessId && IsWindowVisible(found)) {
                    return found;
                }
            }
        }
        return nullptr;
    }
    // The exit status once the program has ended within 20 seconds.
    std::optional<DWORD> exitStatus() const {
        if (WaitForSingleObject(m_process.hProcess, 20000) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD status = 0;
        GetExitCodeProcess(m_process.hProcess, &status);
        return status;
    }
    // Ends it at once, as the task manager does: no code of its own runs.
    void kill() const {
        TerminateProcess(m_process.hProcess, 9);
        WaitForSingleObject(m_process.hProcess, 20000);
    }

private:
    bool m_started = false;
    DWORD m_error = 0;
    PROCESS_INFORMATION m_process{};
};

// The program started in a folder of its own with the settings files: the window appears
// with its caption and outer size, and closing it ends the program with status 0.
TEST(WindowProgram, StartsShowsItsWindowAndEndsWhenClosed) {
    TempFolder folder;
    copyData("default.cfg", folder);
    copyData("key.cfg", folder);
    const ProgramRun run(folder);
    ASSERT_TRUE(run.started()) << run.error();
    HWND window = run.waitForWindow(L"TrelvaneWindow");
    ASSERT_NE(window, nullptr) << "the window did not appear";
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Trelvane beta1");
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 574);
    // 6540 twips, grown to hold Resize Effect Zone whole (its foot at 6255 twips, 417 px) and
    // the stick's status line below it.
    EXPECT_GT(outer.bottom - outer.top, 436);
    RECT client{};
    GetClientRect(window, &client);
    HWND line = GetDlgItem(window, win32::MainWindow::statusLineIdOf(0));
    ASSERT_NE(line, nullptr);
    RECT place{};
    GetWindowRect(line, &place);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.top, 417);
    EXPECT_EQ(place.bottom, client.bottom);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.exitStatus(), 0u);
}

// Whether `condition` holds within 20 seconds.
template <typename Condition> bool becomes(Condition condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) {
            return true;
        }
        Sleep(50);
    }
    return condition();
}

// The icon a message box shows, as drawn on the screen, is the system's icon `id`: the box's
// icon control is drawn over by that icon at the control's size on the box's face.
bool showsSystemIcon(HWND box, LPCWSTR id) {
    HWND control = nullptr;
    for (HWND w = GetWindow(box, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if ((GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(w) &&
            SendMessageW(w, STM_GETICON, 0, 0) != 0) {
            control = w;
        }
    }
    if (control == nullptr) {
        return false;
    }
    RECT r{};
    GetWindowRect(control, &r);
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    const auto pixels = [&](auto draw) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(dc, bitmap);
        draw(dc);
        std::vector<COLORREF> out;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                out.push_back(GetPixel(dc, x, y));
            }
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return out;
    };
    const std::vector<COLORREF> shown =
        pixels([&](HDC dc) { BitBlt(dc, 0, 0, width, height, screen, r.left, r.top, SRCCOPY); });
    const std::vector<COLORREF> expected = pixels([&](HDC dc) {
        HBRUSH face = CreateSolidBrush(shown.front());
        const RECT all{0, 0, width, height};
        FillRect(dc, &all, face);
        DeleteObject(face);
        DrawIconEx(dc, 0, 0, LoadIconW(nullptr, id), width, height, 0, nullptr, DI_NORMAL);
    });
    ReleaseDC(nullptr, screen);
    return shown == expected;
}

// One copy per session: a second start brings the window that is open out of the task bar,
// says in a box with the information icon that Trelvane is already running, brings the
// window to the front once the box is answered, and ends with status 1, leaving the first
// alone. Killed outright, the first leaves nothing behind that would keep a new copy from
// starting.
TEST(WindowProgram, ASecondCopyBringsTheFirstToTheFrontAndEnds) {
    TempFolder folder;
    copyData("default.cfg", folder);
    copyData("key.cfg", folder);
    const ProgramRun first(folder);
    ASSERT_TRUE(first.started()) << first.error();
    HWND firstWindow = first.waitForWindow(L"TrelvaneWindow");
    ASSERT_NE(firstWindow, nullptr);
    ShowWindow(firstWindow, SW_MINIMIZE);
    ASSERT_TRUE(becomes([&] { return IsIconic(firstWindow) != 0; }));

    const ProgramRun second(folder);
    ASSERT_TRUE(second.started()) << second.error();
    HWND box = second.waitForWindow(L"#32770");
    ASSERT_NE(box, nullptr) << "no box from the second copy";
    wchar_t title[64] = {};
    GetWindowTextW(box, title, 64);
    EXPECT_STREQ(title, L"Trelvane");
    const std::wstring shown = boxText(box);
    EXPECT_EQ(shown.rfind(L"Trelvane is already running: ", 0), 0u);
    EXPECT_NE(shown.find(L"\nTrelvane 已在运行："), std::wstring::npos);
    EXPECT_TRUE(becomes([&] { return showsSystemIcon(box, IDI_INFORMATION); }))
        << "not the information icon";
    EXPECT_TRUE(becomes([&] { return IsIconic(firstWindow) == 0; })) << "still minimised";
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(second.exitStatus(), 1u);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(becomes([&] { return GetForegroundWindow() == firstWindow; })) << "not in front";

    first.kill();
    const ProgramRun third(folder);
    ASSERT_TRUE(third.started()) << third.error();
    HWND window = third.waitForWindow(L"TrelvaneWindow");
    ASSERT_NE(window, nullptr) << "no window after the first copy was killed";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(third.exitStatus(), 0u);
}

// The usage goes to a message box, whose font is proportional: it lines nothing up in columns
// with runs of blanks, which would come out ragged, and names every option in both languages.
TEST(WindowProgram, ItsUsageIsPlainSentencesWithoutColumns) {
    struct Case {
        const char* name;
        const wchar_t* arguments;
        DWORD status;
    };
    const Case cases[] = {
        {"asked for", L"--help", 0},
        {"after an unknown option", L"--colour", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run(std::wstring(c.arguments));
        ASSERT_TRUE(run.started()) << run.error();
        HWND box = run.waitForWindow(L"#32770");
        ASSERT_NE(box, nullptr) << "no box";
        const std::wstring text = boxText(box);
        EXPECT_EQ(text.find(L"  "), std::wstring::npos) << toUtf8(text);
        EXPECT_EQ(text.find(L'\t'), std::wstring::npos);
        for (const wchar_t* named : {L"--folder DIR: ", L"--help: ", L"--version: ",
                                     L"--folder 目录：", L"--help：", L"--version："}) {
            EXPECT_NE(text.find(named), std::wstring::npos) << toUtf8(named);
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        EXPECT_EQ(run.exitStatus(), c.status);
    }
}

// The joystick of the stand-in winmm.dll, which trelvane.exe reads as joystick 0 while this
// lives.
class StandInStick {
public:
    StandInStick() {
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       sizeof(winmmtest::Shared), winmmtest::kMappingName);
        m_state = static_cast<winmmtest::Shared*>(
            MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(winmmtest::Shared)));
        m_state->x = 32767;
        m_state->y = 32767;
    }
    StandInStick(const StandInStick&) = delete;
    StandInStick& operator=(const StandInStick&) = delete;
    ~StandInStick() {
        UnmapViewOfFile(m_state);
        CloseHandle(m_mapping);
    }
    // Moves the stick; true once the program has read it there a few times.
    bool moveTo(LONG x, LONG y) {
        InterlockedExchange(&m_state->x, x);
        InterlockedExchange(&m_state->y, y);
        const LONG from = m_state->reads;
        return becomes([&] { return m_state->reads - from >= 5; });
    }

private:
    HANDLE m_mapping = nullptr;
    winmmtest::Shared* m_state = nullptr;
};

// trelvane.exe copied, under a name of its own, into `folder` beside the stand-in winmm.dll;
// wine is told to load that DLL for programs of that name before its own.
class ProgramOnStandInStick {
public:
    static constexpr const wchar_t* kName = L"trelvane-on-stand-in.exe";

    explicit ProgramOnStandInStick(const TempFolder& folder)
        : m_program(folder.path() / kName),
          m_key(L"Software\\Wine\\AppDefaults\\" + std::wstring(kName) + L"\\DllOverrides") {
        fs::copy_file(kProgram, m_program);
        fs::copy_file(pathOf(TRELVANE_WINMM_STANDIN), folder.path() / L"winmm.dll");
        const wchar_t order[] = L"native,builtin";
        RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), L"winmm", REG_SZ, order, sizeof order);
    }
    ProgramOnStandInStick(const ProgramOnStandInStick&) = delete;
    ProgramOnStandInStick& operator=(const ProgramOnStandInStick&) = delete;
    ~ProgramOnStandInStick() {
        RegDeleteTreeW(HKEY_CURRENT_USER,
                       (L"Software\\Wine\\AppDefaults\\" + std::wstring(kName)).c_str());
    }
    const fs::path& path() const { return m_program; }

    // The processes running the copy.
    static int running() {
        int count = 0;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more;
             more = Process32NextW(snapshot, &entry)) {
            count += _wcsicmp(entry.szExeFile, kName) == 0 ? 1 : 0;
        }
        CloseHandle(snapshot);
        return count;
    }

private:
    fs::path m_program;
    std::wstring m_key;
};

// The key the program pressed goes up when the program is ended outright in gear (Task
// Manager's End task, taskkill /F), which runs none of its code: its watchdog, a process of
// its own, releases it with the program's mark, and then ends.
TEST(WindowProgram, EndedOutrightInGearItsWatchdogReleasesTheKey) {
    struct Case {
        const char* name;
        void (*end)(const ProgramRun& run);
    };
    const Case cases[] = {
        {"TerminateProcess", [](const ProgramRun& run) { run.kill(); }},
        {"taskkill /F",
         [](const ProgramRun& run) {
             wchar_t system[MAX_PATH] = {};
             GetSystemDirectoryW(system, MAX_PATH);
             const std::wstring taskkill = std::wstring(system) + L"\\taskkill.exe";
             std::wstring commandLine = L"taskkill.exe /F /PID " + std::to_wstring(run.processId());
             STARTUPINFOW startup{};
             startup.cb = sizeof startup;
             PROCESS_INFORMATION process{};
             if (CreateProcessW(taskkill.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
                 WaitForSingleObject(process.hProcess, 20000);
                 CloseHandle(process.hThread);
                 CloseHandle(process.hProcess);
             }
             run.exitStatus();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        copyData("default.cfg", folder);
        copyData("key.cfg", folder);
        const ProgramOnStandInStick program(folder);
        StandInStick stick;
        KeyboardHook hook;
        ASSERT_TRUE(hook.installed());
        const ProgramRun run(folder, program.path());
        ASSERT_TRUE(run.started()) << run.error();
        ASSERT_NE(run.waitForWindow(L"TrelvaneWindow"), nullptr);
        EXPECT_EQ(ProgramOnStandInStick::running(), 2) << "no watchdog beside the program";

        // Neutral, the gap, gear 3: the key 7 (scan code 8 in key.cfg) goes down.
        ASSERT_TRUE(stick.moveTo(32767, 20000));
        ASSERT_TRUE(stick.moveTo(30000, 2000));
        const std::vector<SeenKey> pressed = hook.waitFor(1);
        ASSERT_EQ(pressed.size(), 1u);
        EXPECT_EQ(pressed[0].message, static_cast<WPARAM>(WM_KEYDOWN));
        EXPECT_EQ(pressed[0].scanCode, 8u);

        c.end(run);
        ASSERT_FALSE(run.running());
        const std::vector<SeenKey> seen = hook.waitFor(2);
        ASSERT_EQ(seen.size(), 2u) << "the key stayed down";
        EXPECT_EQ(seen[1].message, static_cast<WPARAM>(WM_KEYUP));
        EXPECT_EQ(seen[1].scanCode, 8u);
        EXPECT_EQ(seen[1].extraInfo, WinKeyInjector::kInjectedTag);
        EXPECT_TRUE(becomes([] { return ProgramOnStandInStick::running() == 0; }))
            << "the watchdog did not end";
    }
}

} // namespace
} // namespace trelvane
