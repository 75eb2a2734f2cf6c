#pragma once

#include "files/file.h"
#include "platform/scripted/MemoryFileAccess.h"
#include "platform/scripted/RecordingBackends.h"
#include "platform/scripted/ScriptedDialogs.h"

#include <string>

namespace trelvane {

// A shifter after its reset, with dialogs and files in memory and "/app" as the
// program's folder: what the settings-file operations need, without a window.
struct SettingsRig {
    SettingsRig() {
        host.attach(shifter);
        shifter.resetAll();
    }
    RecordingHost host;
    Shifter shifter{host};
    ScriptedDialogs dialogs;
    MemoryFileAccess files;
    SettingsContext ctx{shifter, dialogs, files, "/app"};
};

} // namespace trelvane
