#pragma once

#include "app/cli/CliSystem.h"
#include "engine/Interfaces.h"
#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelvane {

class Form2;
struct DialogRecord;

// The program's output, one line at a time, each written out as it happens so that a run
// that is stopped keeps what it printed. After the first failed write the rest is dropped
// and the failure kept.
class OutputLines {
public:
    explicit OutputLines(NativeHandle file) : m_file(file) {}
    void line(std::string_view text);
    bool failed() const { return !m_failure.empty(); }
    // Why a write failed, as a sentence; empty while none has.
    const std::string& failure() const { return m_failure; }

private:
    NativeHandle m_file;
    std::string m_failure;
};

// CR, LF, tab and backslash written as \r, \n, \t and \\.
std::string escapeText(const std::string& text);

// The output lines, one for each outside effect.
std::string keyInputLine(const KeyboardInput& input);
// A key-down the key output refuses to send (a key the system acts on).
std::string keyRefusedLine(const KeyboardInput& input);
// A button of the shifter device went down or up.
std::string buttonLine(int button, bool down);
// The status lines of the window, shown when they change: one line, the texts joined by
// LF (escaped), `status text=` when none is left.
std::string statusLine(const std::vector<StatusLine>& lines);
std::string waitLine(std::uint32_t milliseconds);
std::string dialogLine(const DialogRecord& record);
// The lines of the `state` command.
void printState(OutputLines& out, const Form2& form);

// Prints each key operation the engine asks for instead of sending it, and takes every
// event as sent; the headless program never really waits.
class PrintingInjector final : public KeyInjector, public KeyRequestObserver, public Waiter {
public:
    explicit PrintingInjector(OutputLines& out) : m_out(out) {}
    bool isAvailable() const override { return true; }
    bool sendInput(const KeyboardInput&) override { return true; }
    void keyRequested(const KeyboardInput& input) override { m_out.line(keyInputLine(input)); }
    void keyRefused(const KeyboardInput& input) override { m_out.line(keyRefusedLine(input)); }
    void wait(std::uint32_t milliseconds) override { m_out.line(waitLine(milliseconds)); }

private:
    OutputLines& m_out;
};

// The shifter device, made whenever asked: prints each change of a button, `button 3 down`.
class PrintingShifterDevice final : public ShifterDevice {
public:
    explicit PrintingShifterDevice(OutputLines& out) : m_out(out) {}
    bool isAvailable() const override { return true; }
    bool open() override {
        m_open = true;
        return true;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool setButton(int button, bool down) override {
        m_out.line(buttonLine(button, down));
        return true;
    }

private:
    OutputLines& m_out;
    bool m_open = false;
};

// Reports what would be opened on a desktop.
class PrintingDesktop final : public Desktop {
public:
    explicit PrintingDesktop(OutputLines& out) : m_out(out) {}
    bool isAvailable() const override { return true; }
    bool openFolder(const std::string& path) override { return print("folder", path); }
    bool openInEditor(const std::string& path) override { return print("editor", path); }
    bool openDocument(const std::string& path) override { return print("document", path); }

private:
    bool print(const char* what, const std::string& path) {
        m_out.line(std::string("open ") + what + " path=" + escapeText(path));
        return true;
    }
    OutputLines& m_out;
};

} // namespace trelvane
