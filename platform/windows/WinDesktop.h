#pragma once

#include "ui/Desktop.h"

#include <functional>
#include <string>
#include <string_view>

namespace trelvane {

// The Windows shell: the folder in Explorer, settings files in Notepad, the help page in the
// default browser.
class WinDesktop final : public Desktop {
public:
    // ShellExecuteW with a verb, a file and its parameters (null for none), or a stand-in;
    // true when the program started.
    using ShellRun =
        std::function<bool(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters)>;

    WinDesktop();
    explicit WinDesktop(ShellRun shellRun);

    bool isAvailable() const override { return true; }
    // The "explore" verb on the folder itself.
    bool openFolder(const std::string& path) override;
    // Notepad of the system folder with the path as its one argument.
    bool openInEditor(const std::string& path) override;
    // The "open" verb on the document itself.
    bool openDocument(const std::string& path) override;

private:
    ShellRun m_shellRun;
};

// One argument written into a command line so that the C runtime and CommandLineToArgvW read
// it back as exactly this one argument: blanks and quotes never split it.
std::wstring quoteArgument(std::wstring_view argument);

} // namespace trelvane
