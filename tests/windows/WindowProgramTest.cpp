// trelvane.exe itself under wine: its resources (icon, manifest, version), and a run from
// start to close.
#include "platform/windows/WinDesktop.h"
#include "tests/windows/WinTestSupport.h"

#include <fstream>
#include <iterator>

namespace trelvane {
namespace {

using wintest::pathOf;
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

// The program started in a folder of its own with the settings files: the window appears
// with its caption and outer size, and closing it ends the program with status 0.
TEST(WindowProgram, StartsShowsItsWindowAndEndsWhenClosed) {
    TempFolder folder;
    copyData("default.cfg", folder);
    copyData("key.cfg", folder);
    std::wstring commandLine =
        quoteArgument(kProgram.wstring()) + L" --folder " + quoteArgument(folder.path().wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(kProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process))
        << errorText(GetLastError());
    HWND window = nullptr;
    for (int i = 0; i < 300 && window == nullptr; ++i) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) {
            break;
        }
        HWND found = FindWindowW(L"TrelvaneWindow", nullptr);
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (found != nullptr && owner == process.dwProcessId && IsWindowVisible(found)) {
            window = found;
        }
    }
    ASSERT_NE(window, nullptr) << "the window did not appear";
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Trelvane beta1");
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 574);
    EXPECT_EQ(outer.bottom - outer.top, 436);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

} // namespace
} // namespace trelvane
