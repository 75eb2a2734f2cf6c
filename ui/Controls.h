#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trelvane {

enum class ControlKind {
    Frame,
    Label,
    TextBox,
    CheckBox,
    ToggleButton, // a check box drawn as a button that stays down while checked
    OptionButton,
    PushButton,
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A control as it stands now: everything a shell needs to draw it. Places and sizes are
// in twips, relative to the parent frame or, at the top level, to the client area.
struct ControlView {
    std::string name; // design name, "OptionG(3)" for an array member
    ControlKind kind = ControlKind::Label;
    std::string parent;  // frame that holds it; empty at the top level
    std::string caption; // caption, or the text of a text box
    float left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;  // check boxes and the toggle
    bool selected = false; // option buttons
    std::optional<Rgb> foreground;
    std::optional<Rgb> background; // none: the system's colour, or transparent below
    bool transparent = false;
    bool centred = false;
    bool bordered = true; // frames: border and caption
    int tabIndex = -1;    // -1: takes no focus
};

// One entry of the menu bar; a caption of "-" is a separator.
struct MenuItem {
    std::string name;
    std::string caption; // as stored: "&&" shows as one ampersand
    std::vector<MenuItem> children;
    bool isSeparator() const { return caption == "-"; }
};

// A caption as shown: "&&" becomes "&"; no caption has an access key.
std::string shownMenuCaption(const std::string& stored);

} // namespace trelvane
