/*
 * Runs WinDesktop against a recording callback in place of the shell, so nothing is opened, and
 * checks the verb, file and parameters of each call. Paths go in as UTF-8 and are compared as wide
 * strings; the editor's parameters are split again with CommandLineToArgvW, so quoting is judged
 * by what a program would receive. Another test puts quoteArgument alone through the same round
 * trip, and the last one covers paths that must not reach the callback and a callback that fails.
 */
#include "platform/windows/WinDesktop.h"
#include "tests/windows/WinTestSupport.h"

#include <shellapi.h>

#include <optional>

namespace trelvane {
namespace {

struct ShellCall {
    std::wstring verb;
    std::wstring file;
    // Empty when the callback got a null pointer, which keeps "no parameters" apart from an empty
    // string.
    std::optional<std::wstring> parameters;
};

// Records what the desktop would hand to the shell.
struct ShellStandIn {
    bool result = true;
    std::vector<ShellCall> calls;

    WinDesktop desktop() {
        return WinDesktop([this](const wchar_t* verb, const wchar_t* file,
                                 const wchar_t* parameters) {
            calls.push_back(ShellCall{
                verb, file,
                parameters != nullptr ? std::optional<std::wstring>(parameters) : std::nullopt});
            return result;
        });
    }
};

// How the C runtime and CommandLineToArgvW split a command line.
std::vector<std::wstring> splitCommandLine(const std::wstring& line) {
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
    // The strings are copied out first, because LocalFree releases the array and the text it
    // points to together.
    std::vector<std::wstring> out(parts, parts + count);
    LocalFree(parts);
    return out;
}

const char* const kPaths[] = {
    "C:\\Trelvane",
    "C:\\Program Files\\Trelvane\\default.cfg",
    "D:\\配置 测试\\key.cfg",
    "C:\\a b\\\"quoted\" name\\x.cfg",
    "C:\\ends with a backslash\\",
    "\\\\server\\share\\two  blanks\\key.cfg",
    "relative\\tab\there.cfg",
};

// Notepad of the system folder, never a notepad.exe that the search finds first.
std::wstring systemNotepad() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
    return std::wstring(folder, length) + L"\\notepad.exe";
}

TEST(WinDesktop, EachCommandHandsThePathAsOneArgument) {
    const std::wstring notepad = systemNotepad();
    const DWORD attributes = GetFileAttributesW(notepad.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        << toUtf8(notepad);
    for (const char* path : kPaths) {
        SCOPED_TRACE(path);
        const std::wstring wide = *toWide(path);
        ShellStandIn shell;
        WinDesktop desktop = shell.desktop();
        EXPECT_TRUE(desktop.isAvailable());
        EXPECT_TRUE(desktop.openFolder(path));
        EXPECT_TRUE(desktop.openInEditor(path));
        EXPECT_TRUE(desktop.openDocument(path));
        ASSERT_EQ(shell.calls.size(), 3u);

        EXPECT_EQ(shell.calls[0].verb, L"explore");
        EXPECT_EQ(shell.calls[0].file, wide);
        EXPECT_FALSE(shell.calls[0].parameters);

        EXPECT_EQ(shell.calls[1].verb, L"open");
        EXPECT_EQ(shell.calls[1].file, notepad);
        ASSERT_TRUE(shell.calls[1].parameters);
        // CommandLineToArgvW parses the first word by the simpler rules for a program name, so one
        // is put in front to have the path read as an ordinary argument.
        EXPECT_EQ(splitCommandLine(L"notepad.exe " + *shell.calls[1].parameters),
                  (std::vector<std::wstring>{L"notepad.exe", wide}));

        EXPECT_EQ(shell.calls[2].verb, L"open");
        EXPECT_EQ(shell.calls[2].file, wide);
        EXPECT_FALSE(shell.calls[2].parameters);
    }
}

TEST(WinDesktop, AQuotedArgumentComesBackWhole) {
    const std::wstring cases[] = {
        L"",
        L"plain",
        L"two words",
        L"\"",
        L"a\"b",
        L"\\\"",
        L"trailing\\",
        L"trailing\\\\",
        L"C:\\a b\\",
        L"back\\\\\"slash",
        L"\t tab and blank \t",
        L"配置 测试 \U0001F697",
    };
    for (const std::wstring& argument : cases) {
        SCOPED_TRACE(toUtf8(argument));
        // The word after it shows that the argument ends where it should: if "two words\" were
        // quoted without doubling its last backslash, \" would read as a literal quote and next
        // would join the argument.
        EXPECT_EQ(splitCommandLine(L"program.exe " + quoteArgument(argument) + L" next"),
                  (std::vector<std::wstring>{L"program.exe", argument, L"next"}));
    }
}

TEST(WinDesktop, UnusablePathsAndShellFailuresAreFailures) {
    ShellStandIn shell;
    WinDesktop desktop = shell.desktop();
    // The length 10 keeps the embedded NUL and the text after it; without it the string would stop
    // at C:\a, a usable path. The bytes FF and FE never occur in UTF-8.
    for (const std::string& path :
         {std::string(), std::string("C:\\a\0b.cfg", 10), std::string("C:\\\xFF\xFE.cfg")}) {
        EXPECT_FALSE(desktop.openFolder(path));
        EXPECT_FALSE(desktop.openInEditor(path));
        EXPECT_FALSE(desktop.openDocument(path));
    }
    EXPECT_TRUE(shell.calls.empty());

    shell.result = false;
    EXPECT_FALSE(desktop.openFolder("C:\\Trelvane"));
    EXPECT_FALSE(desktop.openInEditor("C:\\Trelvane\\key.cfg"));
    EXPECT_FALSE(desktop.openDocument("C:\\Trelvane\\help.html"));
    EXPECT_EQ(shell.calls.size(), 3u);
}

} // namespace
} // namespace trelvane
