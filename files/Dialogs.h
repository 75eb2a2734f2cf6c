#pragma once

#include <string>

namespace trelvane {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// The title of every message box.
inline constexpr const char* kMessageBoxTitle = "Trelvane";

// The filter of every settings-file dialog: "(*.cfg)" first, then "(*.*)".
inline constexpr const char* kSettingsFileFilter = "(*.cfg)|*.cfg|(*.*)|*.*";
// What the save dialog adds to a name typed without an extension, so that the open dialog's
// first filter lists the file.
inline constexpr const char* kSettingsFileExtension = "cfg";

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
    // The save dialog. A name typed without an extension gets "." and `defaultExtension`
    // (none when empty); the dialog asks before replacing a file of the name it returns.
    virtual std::string saveFile(const std::string& filter,
                                 const std::string& defaultExtension) = 0;
};

} // namespace trelvane
