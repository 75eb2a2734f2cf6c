#pragma once

// A window on recording backends, with both settings files in memory.
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"
#include "ui/Form2.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trelvane {

class RecordingDesktop final : public Desktop {
public:
    bool isAvailable() const override { return true; }
    // False makes every opening fail, as on a machine without a desktop.
    bool works = true;
    bool openFolder(const std::string& p) override { return note("folder " + p); }
    bool openInEditor(const std::string& p) override { return note("editor " + p); }
    bool openDocument(const std::string& p) override { return note("document " + p); }
    std::vector<std::string> opened;

private:
    bool note(const std::string& s) {
        opened.push_back(s);
        return works;
    }
};

// Members are public so that tables of cases can act on the fixture.
class Form2Test : public ::testing::Test {
public:
    // Loads the window with both settings files present but changing nothing, so that
    // the window starts in the reset state (or with what `files` holds).
    void start(bool withFiles = true) {
        if (withFiles) {
            files.files["/app/default.cfg"] = "//profile\r\n";
            files.files["/app/key.cfg"] = "//keys\r\n";
        }
        form = std::make_unique<Form2>(
            Form2Services{stick, keys, keys, dialogs, files, desktop, "/app", &keys, &device});
        form->setFocusNextHandler([this] { keys.focusNext(); });
        form->load();
    }
    void clear() {
        keys.events.clear();
        keys.sent.clear();
        dialogs.records.clear();
    }
    ControlView control(const std::string& name) const {
        for (const ControlView& c : form->controls()) {
            if (c.name == name) {
                return c;
            }
        }
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    void tick(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
        stick.push(x, y, buttons);
        form->timerTick();
    }
    Zone& zone(int i) { return form->shifter().zones[static_cast<std::size_t>(i)]; }

    ScriptedStickReader stick;
    RecordingKeyInjector keys;
    RecordingShifterDevice device;
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    RecordingDesktop desktop;
    std::unique_ptr<Form2> form;
};

} // namespace trelvane
