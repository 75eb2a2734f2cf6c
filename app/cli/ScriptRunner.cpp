#include "app/cli/ScriptRunner.h"

#include "platform/std/StdFileAccess.h"
#include "platform/test/RecordingBackends.h"
#include "platform/test/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <charconv>
#include <cstdio>
#include <istream>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace trelvane {

namespace {

// Prints each key event instead of sending it; the headless program never really waits.
class PrintingInjector final : public KeyInjector, public Waiter {
public:
    explicit PrintingInjector(std::ostream& out) : m_out(out) {}
    bool isAvailable() const override { return true; }
    void sendInput(const KeyboardInput& input) override {
        RecordedEvent e;
        e.input = input;
        m_out << describe(e) << '\n';
    }
    void keybdEvent(std::uint8_t vk, std::uint8_t scan, std::uint32_t flags,
                    std::uintptr_t) override {
        m_out << describe(RecordedEvent::keybd(vk, scan, flags)) << '\n';
    }
    void wait(std::uint32_t milliseconds) override {
        m_out << describe(RecordedEvent::wait(milliseconds)) << '\n';
    }

private:
    std::ostream& m_out;
};

// Reports what would be opened on a desktop.
class PrintingDesktop final : public Desktop {
public:
    explicit PrintingDesktop(std::ostream& out) : m_out(out) {}
    bool isAvailable() const override { return true; }
    bool openFolder(const std::string& path) override { return print("folder", path); }
    bool openInEditor(const std::string& path) override { return print("editor", path); }
    bool openDocument(const std::string& path) override { return print("document", path); }

private:
    bool print(const char* what, const std::string& path) {
        m_out << "open " << what << " path=" << escapeText(path) << '\n';
        return true;
    }
    std::ostream& m_out;
};

const char* answerName(MessageAnswer a) {
    switch (a) {
    case MessageAnswer::Ok:
        return "OK";
    case MessageAnswer::Yes:
        return "Yes";
    case MessageAnswer::No:
        return "No";
    }
    return "OK";
}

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

void printDialog(std::ostream& out, const DialogRecord& r) {
    switch (r.kind) {
    case DialogRecord::Kind::Message:
        out << "message buttons=" << (r.buttons == MessageButtons::Ok ? "OK" : "YesNo")
            << " default=" << answerName(r.defaultButton) << " answer=" << answerName(r.answer)
            << " text=" << escapeText(r.text) << '\n';
        break;
    case DialogRecord::Kind::Open:
    case DialogRecord::Kind::Save:
        out << "dialog " << (r.kind == DialogRecord::Kind::Open ? "open" : "save")
            << " filter=" << escapeText(r.filter) << " path=" << escapeText(r.path) << '\n';
        break;
    }
}

std::string twips(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

void printState(std::ostream& out, const Form2& form) {
    const Shifter& sh = form.shifter();
    const ShifterSettings& s = sh.settings();
    out << "settings DeviceId=" << s.DeviceId << " PressMode="
        << (s.PressMode == PressMode::PressAndHold ? "PressAndHold" : "PressThenRelease")
        << " AutoCentre=" << s.AutoCentre << " LfsMode=" << s.LfsMode
        << " NeutralKey=" << s.NeutralKey << " NeutralKeyEnabled=" << s.NeutralKeyEnabled
        << " ReverseGear=" << s.ReverseGear << '\n';
    out << "latch InsideZone=" << sh.latch.InsideZone << " FromNeutral=" << sh.latch.FromNeutral
        << '\n';
    for (int i = 0; i < kZoneCount; ++i) {
        const Zone& z = sh.zones[static_cast<std::size_t>(i)];
        out << "zone " << i << " XMAX=" << z.XMAX << " XMIN=" << z.XMIN << " YMAX=" << z.YMAX
            << " YMIN=" << z.YMIN << '\n';
    }
    out << "keys scan=";
    for (int i = 0; i < kZoneCount; ++i) {
        out << (i ? "," : "") << sh.keys.ScanKeyTable[static_cast<std::size_t>(i)];
    }
    out << " vk=";
    for (int i = 0; i < kZoneCount; ++i) {
        out << (i ? "," : "") << sh.keys.VirtualKeyTable[static_cast<std::size_t>(i)];
    }
    out << '\n';
    for (const ControlView& c : form.controls()) {
        out << "control " << c.name << " visible=" << c.visible << " enabled=" << c.enabled;
        if (c.kind == ControlKind::CheckBox || c.kind == ControlKind::ToggleButton) {
            out << " checked=" << c.checked;
        }
        if (c.kind == ControlKind::OptionButton) {
            out << " selected=" << c.selected;
        }
        out << " left=" << twips(c.left) << " top=" << twips(c.top) << " width=" << twips(c.width)
            << " height=" << twips(c.height)
            << (c.kind == ControlKind::TextBox ? " text=" : " caption=") << escapeText(c.caption)
            << '\n';
    }
    out << "window caption=" << escapeText(form.caption())
        << " height=" << twips(form.windowHeight()) << '\n';
}

bool parseUnsigned(std::string_view text, std::uint32_t& value) {
    if (text.empty()) {
        return false;
    }
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

bool opensFileDialog(std::string_view menu) {
    return menu == "MenuOpen" || menu == "MenuSave" || menu == "MenuOpenKey";
}

class Runner {
public:
    Runner(const std::string& folder, FileAccess& files, std::ostream& out)
        : m_out(out), m_injector(out), m_desktop(out),
          m_form(
              Form2Services{m_stick, m_injector, m_injector, m_dialogs, files, m_desktop, folder}) {
        m_dialogs.onRecord = [this](const DialogRecord& r) { printDialog(m_out, r); };
    }

    // Runs one script line, split into its words; an error text when it cannot be understood.
    std::optional<std::string> run(std::string_view line, const std::vector<std::string_view>& w) {
        const std::string_view command = w.front();
        if (command == "answer") {
            return queueAnswers(w);
        }
        start();
        if (command == "stick") {
            std::uint32_t x = 0, y = 0, buttons = 0;
            if (w.size() < 3 || w.size() > 4) {
                return "stick takes X Y and optional BUTTONS";
            }
            if (!parseUnsigned(w[1], x) || !parseUnsigned(w[2], y) ||
                (w.size() == 4 && !parseUnsigned(w[3], buttons))) {
                return "stick takes whole decimal numbers from 0 to 4294967295";
            }
            m_stick.push(x, y, buttons);
            m_form.timerTick();
        } else if (command == "nostick") {
            if (w.size() != 1) {
                return "nostick takes no argument";
            }
            m_stick.pushFailure();
            m_form.timerTick();
        } else if (command == "click") {
            if (w.size() != 2 || !m_form.click(w[1])) {
                return "click takes one control: Option1, Option2, Check1 to Check5, "
                       "Command3 to Command7, OptionG(0) to OptionG(7)";
            }
        } else if (command == "type") {
            m_form.setText1(std::string(restAfter(line, 1)));
        } else if (command == "menu") {
            if (w.size() > 2) {
                if (!opensFileDialog(w[1])) {
                    return std::string(w[1]) + " opens no file dialog and takes no PATH";
                }
                m_dialogs.paths.emplace_back(restAfter(line, 2));
            }
            const bool known = w.size() >= 2 && m_form.menu(w[1]);
            m_dialogs.paths.clear();
            if (!known) {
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

    void start() {
        if (!m_started) {
            m_started = true;
            m_form.load();
        }
    }
    void close() {
        start();
        if (!m_closed) {
            m_closed = true;
            m_form.close();
        }
    }
    bool closed() const { return m_closed; }

private:
    std::optional<std::string> queueAnswers(const std::vector<std::string_view>& w) {
        if (w.size() < 2) {
            return "answer takes one or more of Yes, No, OK";
        }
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
            while (i < line.size() && line[i] == ' ') {
                ++i;
            }
            while (i < line.size() && line[i] != ' ') {
                ++i;
            }
        }
        return i < line.size() ? line.substr(i + 1) : std::string_view();
    }

    std::ostream& m_out;
    ScriptedStickReader m_stick;
    PrintingInjector m_injector;
    ScriptedDialogs m_dialogs;
    PrintingDesktop m_desktop;
    Form2 m_form;
    bool m_started = false;
    bool m_closed = false;
};

} // namespace

std::string escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

int runScript(const std::string& folder, std::istream& script, std::ostream& out,
              std::ostream& err) {
    StdFileAccess files;
    return runScript(folder, files, script, out, err);
}

int runScript(const std::string& folder, FileAccess& files, std::istream& script, std::ostream& out,
              std::ostream& err) {
    Runner runner(folder, files, out);
    std::string line;
    int number = 0;
    while (!runner.closed() && std::getline(script, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back(); // scripts written with CR LF line ends
        }
        const std::vector<std::string_view> w = words(line);
        if (w.empty() || w.front().front() == '#') {
            continue;
        }
        if (auto error = runner.run(line, w)) {
            out.flush();
            err << "line " << number << ": " << *error << '\n';
            return 2;
        }
    }
    runner.close();
    out.flush();
    return 0;
}

} // namespace trelvane
