// The command lines of the three programs: what each takes, and what each answers when it is
// asked for its usage or version or given what it does not take.
#include "app/common/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvane {
namespace {

using Ask = CommandLine::Ask;

// Checks how argument lists are parsed into a CommandLine and how that result is turned into the
// text, error flag and exit status a program answers with. Each table row runs through the real
// functions: the first test stops at parseCommandLine, the second passes its result on to
// answerCommandLine, and the last reads usageText directly. The rows spell out where the three
// programs differ, such as which accepts --folder=DIR, what /? means and whether an operand is a
// script. Rows share no state, so their order does not matter.
TEST(CommandLine, EachProgramTakesItsOwnOptions) {
    struct Row {
        const char* name;
        Program program;
        std::vector<std::string> args; // after the program's name
        Ask ask;
        // Empty when no folder was given. It keeps what was parsed before the deciding argument:
        // {"--folder", "/d", "none.txt", "-h"} asks for the usage and still yields "/d".
        std::string folder;
        // "-" stands for standard input and is also the default, so the two window programs, which
        // take no script, are expected to report it in every row.
        std::string script;
        // The argument that was refused, exactly as typed, or empty when nothing was. For an
        // option without its value it is the option itself; for {"a.txt", "b.txt"} it is the
        // second path, while script keeps the first.
        std::string wrong;
    };
    // Parsing stops at the first argument that decides the outcome, which the rows check from both
    // sides: "--colour" before "--help" is Wrong, and "--help" before "--colour" is Usage.
    const Row rows[] = {
        {"window: nothing", Program::Window, {}, Ask::Run, "", "-", ""},
        {"window: --folder DIR", Program::Window, {"--folder", "/d"}, Ask::Run, "/d", "-", ""},
        {"window: --folder=DIR", Program::Window, {"--folder=/d"}, Ask::Run, "/d", "-", ""},
        {"window: the last --folder counts",
         Program::Window,
         {"--folder", "/a", "--folder=/b"},
         Ask::Run,
         "/b",
         "-",
         ""},
        {"window: --folder without its value",
         Program::Window,
         {"--folder"},
         Ask::Wrong,
         "",
         "-",
         "--folder"},
        {"window: --help", Program::Window, {"--help"}, Ask::Usage, "", "-", ""},
        {"window: -h", Program::Window, {"-h"}, Ask::Usage, "", "-", ""},
        {"window: --version", Program::Window, {"--version"}, Ask::Version, "", "-", ""},
        {"window: /? is no option here", Program::Window, {"/?"}, Ask::Wrong, "", "-", "/?"},
        {"window: no operand", Program::Window, {"path.txt"}, Ask::Wrong, "", "-", "path.txt"},
        {"window: the first that decides",
         Program::Window,
         {"--colour", "--help"},
         Ask::Wrong,
         "",
         "-",
         "--colour"},
        {"window: what follows --help is not looked at",
         Program::Window,
         {"--help", "--colour"},
         Ask::Usage,
         "",
         "-",
         ""},
        {"windows: --folder DIR",
         Program::WindowsWindow,
         {"--folder", "C:\\d"},
         Ask::Run,
         "C:\\d",
         "-",
         ""},
        {"windows: no --folder=DIR",
         Program::WindowsWindow,
         {"--folder=C:\\d"},
         Ask::Wrong,
         "",
         "-",
         "--folder=C:\\d"},
        {"windows: /?", Program::WindowsWindow, {"/?"}, Ask::Usage, "", "-", ""},
        {"windows: -h", Program::WindowsWindow, {"-h"}, Ask::Usage, "", "-", ""},
        {"windows: --version", Program::WindowsWindow, {"--version"}, Ask::Version, "", "-", ""},
        {"windows: no operand", Program::WindowsWindow, {"x"}, Ask::Wrong, "", "-", "x"},
        {"cli: standard input", Program::Cli, {}, Ask::Run, "", "-", ""},
        {"cli: a script", Program::Cli, {"path.txt"}, Ask::Run, "", "path.txt", ""},
        {"cli: - is standard input", Program::Cli, {"-"}, Ask::Run, "", "-", ""},
        {"cli: /? is a script's path", Program::Cli, {"/?"}, Ask::Run, "", "/?", ""},
        {"cli: folder and script",
         Program::Cli,
         {"--folder", "/d", "path.txt"},
         Ask::Run,
         "/d",
         "path.txt",
         ""},
        {"cli: one script only",
         Program::Cli,
         {"a.txt", "b.txt"},
         Ask::Wrong,
         "",
         "a.txt",
         "b.txt"},
        {"cli: no --folder=DIR", Program::Cli, {"--folder=/d"}, Ask::Wrong, "", "-", "--folder=/d"},
        {"cli: --folder without its value",
         Program::Cli,
         {"--folder"},
         Ask::Wrong,
         "",
         "-",
         "--folder"},
        {"cli: an unknown option", Program::Cli, {"-x"}, Ask::Wrong, "", "-", "-x"},
        {"cli: -h after a script",
         Program::Cli,
         {"--folder", "/d", "none.txt", "-h"},
         Ask::Usage,
         "/d",
         "none.txt",
         ""},
        {"cli: --version", Program::Cli, {"--version"}, Ask::Version, "", "-", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The parser expects the program's own name in front, as in argv, and skips it. Without
        // this element the first real argument of a row would be taken for the name and go
        // unchecked.
        std::vector<std::string> args{"program"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const CommandLine line = parseCommandLine(row.program, args);
        EXPECT_EQ(line.ask, row.ask);
        EXPECT_EQ(line.folder, row.folder);
        EXPECT_EQ(line.script, row.script);
        EXPECT_EQ(line.wrong, row.wrong);
    }
}

TEST(CommandLine, TheAnswersSayWhatWasAskedForOrWhatWasWrong) {
    struct Row {
        const char* name;
        Program program;
        std::vector<std::string> args;
        // True just for the rows with an unknown option; usage and version that were asked for are
        // ordinary answers.
        bool isError;
        // The exit status: 0 when the user got what was asked for, 2 when the command line was
        // wrong.
        int status;
        // Usually only the beginning of the answer, so that the option descriptions after the
        // first usage line can be reworded without touching this table. The version rows set
        // whole, because there a missing or extra line feed matters.
        std::string textStart;
        bool whole = false; // the text is textStart, no more
    };
    const Row rows[] = {
        {"window: usage",
         Program::Window,
         {"--help"},
         false,
         0,
         "usage: trelvane [--folder DIR]\n"},
        {"window: version",
         Program::Window,
         {"--version"},
         false,
         0,
         "trelvane 0.1 (Trelvane beta1)\n",
         true},
        {"window: wrong",
         Program::Window,
         {"--colour"},
         true,
         2,
         "trelvane: unknown option or missing value: --colour\n"
         "trelvane：未知选项或缺少参数：--colour\n"
         "usage: trelvane [--folder DIR]\n"},
        {"windows: usage",
         Program::WindowsWindow,
         {"/?"},
         false,
         0,
         "Usage: trelvane.exe [--folder DIR]\n\n"},
        {"windows: version, a box's text without a line feed",
         Program::WindowsWindow,
         {"--version"},
         false,
         0,
         "trelvane 0.1 (Trelvane beta1)",
         true},
        {"windows: wrong",
         Program::WindowsWindow,
         {"--colour"},
         true,
         2,
         "Unknown option or missing value: --colour\n未知选项或缺少参数：--colour\n\n"
         "Usage: trelvane.exe [--folder DIR]\n\n"},
        {"cli: usage",
         Program::Cli,
         {"-h"},
         false,
         0,
         "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"},
        {"cli: version",
         Program::Cli,
         {"--version"},
         false,
         0,
         "trelvane-cli 0.1 (Trelvane beta1)\n",
         true},
        {"cli: wrong, the usage alone",
         Program::Cli,
         {"--colour"},
         true,
         2,
         "usage: trelvane-cli [--folder DIR] [SCRIPT]\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args{"program"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // The answer is built from a genuine parse rather than a hand-filled CommandLine, so a row
        // also fails if the two functions stop agreeing on what the parsed fields mean.
        const CommandLineAnswer answer =
            answerCommandLine(row.program, parseCommandLine(row.program, args), "0.1");
        EXPECT_EQ(answer.isError, row.isError);
        EXPECT_EQ(answer.status, row.status);
        // substr from position 0 does not throw when the text is shorter than textStart; it
        // returns what there is, and the comparison then fails with both strings printed.
        EXPECT_EQ(answer.text.substr(0, row.textStart.size()), row.textStart);
        if (row.whole) {
            EXPECT_EQ(answer.text, row.textStart);
        }
    }
    // Nothing to answer when the program is to run.
    const CommandLineAnswer run =
        answerCommandLine(Program::Cli, parseCommandLine(Program::Cli, {"trelvane-cli"}), "0.1");
    // An empty text with status 0 is how a caller sees that there is nothing to show. The argument
    // list here holds the program's name alone, which parses as Ask::Run.
    EXPECT_EQ(run.text, "");
    EXPECT_EQ(run.status, 0);
}

// trelvane.exe's usage goes to a message box, whose font is proportional: nothing is lined up
// in columns with runs of blanks. Each usage names every option in both languages.
TEST(CommandLine, EachUsageNamesEveryOptionInBothLanguages) {
    struct Row {
        Program program;
        // Fragments that must occur somewhere in the usage, in any order. The WindowsWindow
        // entries include the colon after each option, ASCII for English and full-width for
        // Chinese, so one language cannot stand in for the other.
        std::vector<std::string> holds;
    };
    const Row rows[] = {
        {Program::Window,
         {"--folder DIR", "--help", "--version", "用法：trelvane [--folder 目录]"}},
        {Program::WindowsWindow,
         {"--folder DIR: ", "--help: ", "--version: ", "--folder 目录：", "--help：",
          "--version："}},
        {Program::Cli,
         {"--folder DIR", "SCRIPT", "--help", "--version",
          "用法：trelvane-cli [--folder 目录] [脚本]"}},
    };
    for (const Row& row : rows) {
        const std::string usage = usageText(row.program);
        // The whole usage text serves as the trace, so a failing fragment is reported next to the
        // text it was looked for in.
        SCOPED_TRACE(usage);
        for (const std::string& part : row.holds) {
            EXPECT_NE(usage.find(part), std::string::npos) << part;
        }
    }
    // Two blanks in a row anywhere would mean text padded into columns. Only this program is
    // checked, since the other two may align their usage.
    EXPECT_EQ(std::string(usageText(Program::WindowsWindow)).find("  "), std::string::npos);
}

} // namespace
} // namespace trelvane
