/*
 * Checks that a program's folder and its command-line arguments come through in UTF-8 whatever
 * characters they hold. A small probe program is copied into oddly named folders and a drive's
 * root, each copy is started through runProgram, and its output is compared with the folder, the
 * copy's own path and the arguments given. Quoting and reading the arguments are thus tested as a
 * pair.
 */
#include "platform/windows/WinProcess.h"
#include "platform/windows/WinDesktop.h"
#include "tests/windows/WinTestSupport.h"

namespace trelvane {
namespace {

using wintest::pathOf;
using wintest::TempFolder;
using wintest::utf8Of;
namespace fs = std::filesystem;

// Runs a program with the given arguments and returns what it printed.
std::string runProgram(const fs::path& program, const std::vector<std::wstring>& arguments) {
    std::wstring commandLine = quoteArgument(program.wstring());
    for (const std::wstring& a : arguments) {
        commandLine += L" " + quoteArgument(a);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return "(no pipe)";
    }
    // Both ends were created inheritable. The child needs only the write end, so the read end is
    // withdrawn from inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets the string's own modifiable
    // buffer.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, nullptr, &startup, &process);
    // This must come before the reading: while this process holds a write end, the pipe does not
    // report its end and the loop would hang. Reading in turn comes before the wait, as a child
    // stuck on a full pipe would not exit.
    CloseHandle(writeEnd);
    std::string out;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            out.append(buffer, got);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        out = "(not started: " + errorText(GetLastError()) + ")";
    }
    CloseHandle(readEnd);
    return out;
}

fs::path probe() {
    return pathOf(programFolder()) / L"process_probe.exe";
}

TEST(WinProcess, TheProgramFolderHoldsTheProgram) {
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::is_regular_file(pathOf(folder) / L"windows_tests.exe")) << folder;
    EXPECT_NE(folder.back(), '\\');
}

// The probe copied into folders whose names no ANSI code page spells, and into the root of a
// drive, reports that folder and its arguments as they were given.
TEST(WinProcess, FolderAndArgumentsOfAnyNameArriveInUtf8) {
    ASSERT_TRUE(fs::is_regular_file(probe()));
    TempFolder temp;
    // Hard cases for the quoting: a final backslash could escape a closing quote, and an empty
    // argument would vanish if it were not quoted.
    const std::vector<std::wstring> arguments = {
        L"--folder", L"配置 测试", L"a \"quoted\" word", L"trailing\\", L"", L"é \U0001F697",
    };
    std::string expectedArguments;
    for (const std::wstring& a : arguments) {
        expectedArguments += "arg=" + toUtf8(a) + "\n";
    }

    const fs::path folders[] = {
        temp.path() / pathOf("配置 测试"),
        temp.path() / pathOf("Trelvane é \U0001F697 配置"),
    };
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(utf8Of(folder));
        fs::create_directories(folder);
        const fs::path copy = folder / L"trelvane probe.exe";
        fs::copy_file(probe(), copy);
        EXPECT_EQ(runProgram(copy, arguments),
                  "folder=" + utf8Of(folder) + "\narg=" + utf8Of(copy) + "\n" + expectedArguments);
    }

    // A drive's root keeps its backslash.
    wchar_t systemFolder[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(systemFolder, MAX_PATH), 2u);
    const fs::path root = fs::path(systemFolder).root_path();
    // The process id keeps test runs at the same time from sharing one file in the root.
    const fs::path atRoot =
        root / (L"trelvane-probe-" + std::to_wstring(GetCurrentProcessId()) + L".exe");
    std::error_code ec;
    // Writing to the root may need higher rights; if the copy fails, this part is passed over.
    // runProgram waits for the probe to end, so its file is no longer running when it is removed.
    if (fs::copy_file(probe(), atRoot, ec)) {
        const std::string out = runProgram(atRoot, {});
        fs::remove(atRoot, ec);
        EXPECT_EQ(out, "folder=" + utf8Of(root) + "\narg=" + utf8Of(atRoot) + "\n");
    }
}

} // namespace
} // namespace trelvane
