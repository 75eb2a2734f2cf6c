// trelvane-cli.exe as a program under wine: its error lines on a console and in a file, a
// program folder deeper than MAX_PATH, its manifest.
#include "platform/windows/WinDesktop.h"
#include "platform/windows/WinFileAccess.h"
#include "tests/windows/WinTestSupport.h"

#include <fstream>
#include <iterator>

namespace trelvane {
namespace {

using wintest::pathOf;
using wintest::TempFolder;
namespace fs = std::filesystem;

const fs::path kCli = pathOf(TRELVANE_CLI_PROGRAM);

// Closes the handle it holds.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            CloseHandle(handle);
        }
    }
};

HANDLE inheritable(const wchar_t* name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs trelvane-cli.exe with `arguments` and the given standard error (standard input and
// output are NUL) on this process's console, if it has one; its exit status.
DWORD runCli(const std::wstring& arguments, HANDLE errors) {
    const OwnedHandle nul(inheritable(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    std::wstring commandLine = quoteArgument(kCli.wstring()) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.handle;
    startup.hStdOutput = nul.handle;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(kCli.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start trelvane-cli.exe: " << errorText(GetLastError());
        return 0xFFFFFFFF;
    }
    DWORD status = 0xFFFFFFFF;
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &status);
    } else {
        TerminateProcess(process.hProcess, 9);
        ADD_FAILURE() << "trelvane-cli.exe did not end";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

// What the console's screen buffer shows: its rows without their trailing blanks, a full row
// running on into the next as a line wrapped at the buffer's width does.
std::wstring screenText(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return std::wstring();
    }
    std::wstring text;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD read = 0;
        ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()),
                                    COORD{0, y}, &read);
        const std::wstring_view shown(row.data(), read);
        const std::size_t end = shown.find_last_not_of(L' ');
        if (end == std::wstring_view::npos) {
            continue;
        }
        text.append(shown.substr(0, end + 1));
        if (end + 1 < row.size()) {
            text.push_back(L'\n');
        }
    }
    return text;
}

// The line that names a script that cannot be read holds a Chinese path: a console shows its
// characters, whatever the console's code page, and a file gets its UTF-8 bytes.
TEST(CliProgram, ErrorLinesReachAConsoleInTheirCharactersAndAFileInUtf8) {
    TempFolder folder;
    const std::string script = folder / "配置 测试 \U0001F697.txt";
    const std::string expected = "trelvane-cli: cannot read the script " + script + ": ";
    const std::wstring arguments = L"--folder " + quoteArgument(folder.path().wstring()) + L" " +
                                   quoteArgument(*toWide(script));

    // On a console of its own, set to a code page that cannot spell the path.
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << errorText(GetLastError());
    SetConsoleOutputCP(437);
    {
        const OwnedHandle console(
            inheritable(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
        ASSERT_NE(console.handle, INVALID_HANDLE_VALUE) << errorText(GetLastError());
        EXPECT_EQ(runCli(arguments, console.handle), 1u);
        const std::wstring screen = screenText(console.handle);
        EXPECT_NE(screen.find(*toWide(expected)), std::wstring::npos) << toUtf8(screen);
    }
    FreeConsole();

    const std::wstring errorsPath = folder.path().wstring() + L"\\errors.txt";
    {
        const OwnedHandle file(inheritable(errorsPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS));
        ASSERT_NE(file.handle, INVALID_HANDLE_VALUE) << errorText(GetLastError());
        EXPECT_EQ(runCli(arguments, file.handle), 1u);
    }
    std::ifstream in(fs::path(errorsPath), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind(expected, 0), 0u) << bytes;
    EXPECT_EQ(bytes.back(), '\n');
}

// The program's folder lies deeper than MAX_PATH: the settings files are generated there at
// start-up, and a profile is saved there and opened again.
TEST(CliProgram, WorksInAFolderDeeperThanMaxPath) {
    TempFolder temp;
    std::string deep = temp.utf8();
    while (deep.size() <= 300) {
        deep += "\\配置 a folder of some length";
        ASSERT_TRUE(CreateDirectoryW(longPathForm(*toWide(deep)).c_str(), nullptr)) << deep;
    }
    const std::wstring scriptPath = temp.path().wstring() + L"\\script.txt";
    const std::string saved = deep + "\\saved.cfg";
    {
        std::ofstream script(fs::path(scriptPath), std::ios::binary);
        script << "answer Yes Yes OK OK Yes\nmenu MenuSave " << saved << "\nmenu MenuOpen " << saved
               << "\n";
    }
    const std::wstring errorsPath = temp.path().wstring() + L"\\errors.txt";
    {
        const OwnedHandle errors(inheritable(errorsPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS));
        EXPECT_EQ(
            runCli(L"--folder " + quoteArgument(*toWide(deep)) + L" " + quoteArgument(scriptPath),
                   errors.handle),
            0u);
    }
    EXPECT_EQ(fs::file_size(fs::path(errorsPath)), 0u);
    WinFileAccess files;
    for (const char* name : {"default.cfg", "key.cfg", "saved.cfg"}) {
        SCOPED_TRACE(name);
        EXPECT_GT(files.fileSize(files.join(deep, name)).value_or(0), 0u);
    }
}

// Both programs take paths beyond MAX_PATH where Windows allows them.
TEST(CliProgram, BothProgramsAreLongPathAware) {
    for (const fs::path& program : {kCli, pathOf(TRELVANE_WINDOW_PROGRAM)}) {
        SCOPED_TRACE(wintest::utf8Of(program));
        HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << errorText(GetLastError());
        HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
        ASSERT_NE(manifest, nullptr);
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        const std::string xml(text, SizeofResource(module, manifest));
        EXPECT_NE(xml.find("<longPathAware "
                           "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</"
                           "longPathAware>"),
                  std::string::npos)
            << xml;
        FreeLibrary(module);
    }
}

} // namespace
} // namespace trelvane
