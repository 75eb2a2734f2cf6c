#pragma once

#include <string>

namespace trelvane {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The title of every message box.
inline constexpr const char* kMessageBoxTitle = "Trelvane";

// The filter of every settings-file dialog: "(*.cfg)" first, then "(*.*)".
inline constexpr const char* kSettingsFileFilter = "(*.cfg)|*.cfg|(*.*)|*.*";

// The window's modal dialogs. Texts are UTF-8.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message box titled "Trelvane", without icon; returns the button chosen.
    virtual MessageAnswer messageBox(const std::string& text, MessageButtons buttons,
                                     MessageAnswer defaultButton) = 0;
    // The folder the open dialog starts in, set once at start-up.
    virtual void setOpenDialogFolder(const std::string& folder) { (void)folder; }
    // The open dialog, in the folder set at start-up; the path picked, empty when cancelled.
    virtual std::string openFile(const std::string& filter) = 0;
    // The save dialog, which asks before replacing a file; no default extension.
    virtual std::string saveFile(const std::string& filter) = 0;
};

} // namespace trelvane
