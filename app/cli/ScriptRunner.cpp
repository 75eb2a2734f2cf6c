/*
 * Plays a script against a Form2 whose stick readings, dialog answers and file paths come from the
 * script and whose outside effects are printed. runScript reads and trims each line, splits it
 * into words and passes it to a Runner, which sets up the input a command needs before calling the
 * form. The Runner and its printing devices share one OutputLines, so lines appear in the order
 * things happen. The run stops at the first bad line with status 2; a script that cannot be read
 * or output that cannot be written gives 1.
 */
#include "app/cli/ScriptRunner.h"

#include "app/cli/CliOutput.h"
#include "app/cli/ScriptInput.h"
#include "files/FileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <charconv>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace trelvane {

namespace {

std::optional<MessageAnswer> parseAnswer(std::string_view word) {
    if (word == "OK") {
        return MessageAnswer::Ok;
    }
    if (word == "Yes") {
        return MessageAnswer::Yes;
    }
    if (word == "No") {
        return MessageAnswer::No;
    }
    return std::nullopt;
}

// Accepts only decimal digits that fill the whole word: 12a, -1 and 4294967296 are all refused.
// After a refusal `value` may still have changed (12 for 12a), so callers must not use it.
bool parseUnsigned(std::string_view text, std::uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Blanks and tabs separate words.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words are views into `line` and hold only while that string stays unchanged. Runs of blanks,
// also at either end, give no empty words.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// Owns the form together with the scripted and printing services it runs on, and sees to it that
// load and close each happen at most once.
class Runner {
public:
    Runner(const std::string& folder, FileAccess& files, OutputLines& out)
        : m_out(out), m_injector(out), m_device(out), m_desktop(out),
          m_form(Form2Services{m_stick, m_injector, m_injector, m_dialogs, files, m_desktop, folder,
                               &m_injector, &m_device}) {
        // The status goes first, so a change made just before a dialog is printed ahead of that
        // dialog's line.
        m_dialogs.onRecord = [this](const DialogRecord& r) {
            printStatusIfChanged();
            m_out.line(dialogLine(r));
        };
        m_form.setFocusNextHandler([this] { m_out.line("focus next"); });
    }

    // Runs one script line, split into its words; an error text when it cannot be understood.
    std::optional<std::string> run(std::string_view line, const std::vector<std::string_view>& w) {
        const std::string_view command = w.front();
        // Handled before start(), so answers on the first lines of a script are already queued
        // when the form loads.
        if (command == "answer") {
            return queueAnswers(w);
        }
        start();
        auto error = runCommand(line, w);
        // Runs after a refused command too, as start() or part of the command may have changed the
        // status.
        printStatusIfChanged();
        return error;
    }

    void start() {
        if (!m_started) {
            m_started = true;
            m_form.load();
            printStatusIfChanged();
        }
    }
    void close() {
        // A script without commands still loads the form, so it prints what loading and closing
        // produce.
        start();
        closeIfStarted();
    }
    // Closing a window releases its keys; one that never started has none.
    void closeIfStarted() {
        if (m_started && !m_closed) {
            m_closed = true;
            m_form.close();
        }
    }
    bool closed() const { return m_closed; }

private:
    std::optional<std::string> runCommand(std::string_view line,
                                          const std::vector<std::string_view>& w) {
        const std::string_view command = w.front();
        if (command == "stick") {
            std::uint32_t x = 0, y = 0, buttons = 0;
            if (w.size() < 3 || w.size() > 4) {
                return "stick takes X Y and optional BUTTONS";
            }
            if (!parseUnsigned(w[1], x) || !parseUnsigned(w[2], y) ||
                (w.size() == 4 && !parseUnsigned(w[3], buttons))) {
                return "stick takes whole decimal numbers from 0 to 4294967295";
            }
            // The reading must be queued before the tick that is to use it.
            m_stick.push(x, y, buttons);
            m_form.timerTick();
        } else if (command == "nostick") {
            if (w.size() != 1) {
                return "nostick takes no argument";
            }
            m_stick.pushFailure();
            m_form.timerTick();
        } else if (command == "click") {
            // The size test guards w[1], and an empty id skips the call to click. A click the form
            // turns down gives the same message as an unknown name.
            const auto id = w.size() == 2 ? controlFromName(w[1]) : std::nullopt;
            if (!id || !m_form.click(*id)) {
                return "click takes one control: Option1, Option2, Check1 to Check5, "
                       "Command3 to Command7, OptionG(0) to OptionG(7)";
            }
        } else if (command == "type") {
            // Taken from the raw line rather than the words, so blanks inside the text survive. A
            // bare `type` sets an empty text.
            m_form.setText1(std::string(restAfter(line, 1)));
        } else if (command == "menu") {
            const auto id = w.size() >= 2 ? commandFromName(w[1]) : std::nullopt;
            // Everything after the command name is one path, blanks included: `menu MenuOpen my
            // file.txt` queues "my file.txt". The check comes first, so a refused line queues
            // nothing.
            if (w.size() > 2) {
                if (!id || !opensFileDialog(*id)) {
                    return std::string(w[1]) + " opens no file dialog and takes no PATH";
                }
                m_dialogs.paths.emplace_back(restAfter(line, 2));
            }
            if (id) {
                m_form.menu(*id);
            }
            // A path the command did not use must not answer a file dialog of a later command.
            m_dialogs.paths.clear();
            if (!id) {
                return "menu takes the name of a menu command, such as MenuOpen";
            }
        } else if (command == "state") {
            if (w.size() != 1) {
                return "state takes no argument";
            }
            printState(m_out, m_form);
        } else if (command == "close") {
            if (w.size() != 1) {
                return "close takes no argument";
            }
            close();
        } else {
            return "unknown command '" + std::string(command) + "'";
        }
        return std::nullopt;
    }

    // The window's status lines, printed when they change.
    void printStatusIfChanged() {
        const std::uint64_t revision = m_form.revisions()[ViewArea::Notices];
        // An unchanged revision saves fetching the lines. A changed one is not enough to print:
        // the lines are compared as well, so the same texts are not printed twice in a row.
        if (revision == m_noticesRevision) {
            return;
        }
        m_noticesRevision = revision;
        std::vector<StatusLine> lines = m_form.statusLines();
        if (lines != m_statusLines) {
            m_statusLines = std::move(lines);
            m_out.line(statusLine(m_statusLines));
        }
    }

    std::optional<std::string> queueAnswers(const std::vector<std::string_view>& w) {
        if (w.size() < 2) {
            return "answer takes one or more of Yes, No, OK";
        }
        // Gathered apart from the queue, so `answer Yes Maybe` is refused without leaving its Yes
        // behind.
        std::vector<MessageAnswer> answers;
        for (std::size_t i = 1; i < w.size(); ++i) {
            auto a = parseAnswer(w[i]);
            if (!a) {
                return "unknown answer '" + std::string(w[i]) + "': use Yes, No or OK";
            }
            answers.push_back(*a);
        }
        m_dialogs.answers.insert(m_dialogs.answers.end(), answers.begin(), answers.end());
        return std::nullopt;
    }

    // The rest of the line after the first `count` words and the one blank after them.
    static std::string_view restAfter(std::string_view line, int count) {
        std::size_t i = 0;
        for (int n = 0; n < count; ++n) {
            while (i < line.size() && isBlank(line[i])) {
                ++i;
            }
            while (i < line.size() && !isBlank(line[i])) {
                ++i;
            }
        }
        // Here i is at the blank that ended the last counted word, or at the line's end. Only that
        // one blank is dropped: for `type`, two blanks and `a`, i is 4 and the rest is " a".
        return i < line.size() ? line.substr(i + 1) : std::string_view();
    }

    OutputLines& m_out;
    ScriptedStickReader m_stick;
    PrintingInjector m_injector;
    PrintingShifterDevice m_device;
    ScriptedDialogs m_dialogs;
    PrintingDesktop m_desktop;
    // Declared after the services it is built from, so they exist before it and are destroyed
    // after it. Keep it below them.
    Form2 m_form;
    bool m_started = false;
    bool m_closed = false;
    std::uint64_t m_noticesRevision = 0;
    std::vector<StatusLine> m_statusLines;
};

} // namespace

int runScript(const std::string& folder, FileAccess& files, ScriptInput& script, OutputLines& out,
              std::ostream& err, const std::function<bool()>& stopAsked) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    Runner runner(folder, files, out);
    std::string line;
    int number = 0;
    int status = 0;
    bool ended = false;
    // Checked before each read, so no further line is fetched once the window is closed, the
    // output has failed or a stop is asked for.
    while (!runner.closed() && !out.failed() && !stopAsked()) {
        const ScriptInput::Result result = script.next(line);
        if (result == ScriptInput::Result::End) {
            ended = true;
            break;
        }
        // Being woken is no error, so the status stays 0.
        if (result == ScriptInput::Result::Woken) {
            break;
        }
        if (result == ScriptInput::Result::Failed) {
            err << "trelvane-cli: cannot read the script " << script.name() << ": "
                << script.failure() << '\n';
            status = 1;
            break;
        }
        // Blank lines and comments count too, so the number in an error message is the line's
        // place in the script.
        ++number;
        if (number == 1 && line.starts_with(kByteOrderMark)) {
            line.erase(0, kByteOrderMark.size());
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // scripts written with CR LF line ends
        }
        // Split only after the byte order mark and CR are gone, since changing `line` would spoil
        // the views.
        const std::vector<std::string_view> w = words(line);
        // words() returns no empty word, so front() has a character to test. A # after leading
        // blanks also starts a comment.
        if (w.empty() || w.front().front() == '#') {
            continue;
        }
        if (auto error = runner.run(line, w)) {
            err << "line " << number << ": " << *error << '\n';
            status = 2;
            break;
        }
    }
    // However the run ends, a window that was started is closed and its keys released; at
    // the end of a script the window starts first, even for an empty one.
    if (ended) {
        runner.close();
    } else {
        // A run cut short does not load a form just to close it.
        runner.closeIfStarted();
    }
    // Tested after closing, which can print lines as well. A lost output replaces any earlier
    // status with 1.
    if (out.failed()) {
        err << "trelvane-cli: cannot write the output: " << out.failure() << '\n';
        return 1;
    }
    return status;
}

} // namespace trelvane
