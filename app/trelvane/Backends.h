#pragma once

#include "engine/Interfaces.h"
#include "platform/linux/EvdevKeyInjector.h"
#include "platform/linux/XTestKeyInjector.h"
#include "ui/Form2.h"
#include "ui/WakeSource.h"

#include <memory>
#include <string>
#include <vector>

namespace trelvane {

// The joystick and key-output backends the program runs with, and what the user is to
// be told about them.
struct InputBackends {
    std::unique_ptr<StickReader> stick;
    // Makes the window tick the moment the stick reports; null when the joystick backend
    // has none.
    std::unique_ptr<WakeSource> wake;
    std::unique_ptr<KeyInjector> keys;
    // `keys` when it is uinput or XTest, else null.
    EvdevKeyInjector* evdevKeys = nullptr;
    // `keys` when it is XTest, else null: its watchdog is watched.
    XTestKeyInjector* xtestKeys = nullptr;
    // The wait of press-then-release.
    std::unique_ptr<Waiter> waiter;
    // The shifter device, not yet made: the window makes it while the output has buttons.
    // Never null; the null device where this machine has no uinput.
    std::unique_ptr<ShifterDevice> shifterDevice;
    // Why the first-choice key output cannot be used and what to do, English then Chinese
    // on the next line: for standard error and the details of the window's status line.
    // Empty when all is well.
    std::string status;
    // The short line of `status` for the window's status.
    std::string statusLine;
    // Only when no key can be sent at all: the text of a message box shown once.
    std::string message;
    // Which backend serves each service, one line each, for standard error.
    std::vector<std::string> chosen;
};

// The one place where the program picks its backends: for each service the first that can
// work on this machine, else the null backend. Runs before the program starts a thread:
// XTest's watchdog is forked here. `report` takes the key output's troubles later on.
InputBackends chooseInputBackends(ReportSink report);

// Hands on the key output's troubles: to standard error, and to the window's status while a
// window model is attached.
class KeyOutputTroubles {
public:
    // Attached for as long as it lives.
    class Attachment {
    public:
        Attachment(KeyOutputTroubles& troubles, Form2& form) : m_troubles(troubles) {
            m_troubles.m_form = &form;
        }
        ~Attachment() { m_troubles.m_form = nullptr; }
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        KeyOutputTroubles& m_troubles;
    };

    ReportSink sink() {
        return [this](const KeyOutputReport& report) {
            reportToStandardError(report);
            if (m_form != nullptr) {
                m_form->reportKeyOutputTrouble(report.line, report.text);
            }
        };
    }

private:
    Form2* m_form = nullptr;
};

} // namespace trelvane
