#pragma once

#include "engine/v9module.h"
#include "ui/Ids.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Parts of the window that change at run time, each with its own change count, so that a
// shell repaints only what changed.
enum class ViewArea : std::uint8_t {
    Marker,     // the stick marker Labelx
    Readout,    // Label1
    Status,     // Label2 and Label3
    ZoneLabels, // Label_G(0) to Label_G(7)
    Options,    // the option controls and their enabled states, Text1 and Check1
    Selector,   // OptionG(0) to OptionG(7): enabled, selected, shown
    Window,     // caption and height
    Notices,    // the status lines beside the design: the stick, the key output
    Static,     // never changes after the window is built
};
constexpr std::size_t kViewAreaCount = static_cast<std::size_t>(ViewArea::Static);

// Change counts per area. A shell keeps the counts it last drew and redraws an area
// whose count differs.
struct ViewRevisions {
    std::array<std::uint64_t, kViewAreaCount> count{};
    std::uint64_t operator[](ViewArea area) const { return count[static_cast<std::size_t>(area)]; }
    friend bool operator==(const ViewRevisions&, const ViewRevisions&) = default;
};

// A control as designed: kind, parent, place, caption and colours. Built once by a shell.
// Places and sizes are in twips, relative to the parent frame or, at the top level, to the
// client area.
struct ControlLayout {
    ControlId id;
    ControlKind kind;
    std::optional<ControlId> parent; // the frame that holds it
    std::string_view caption;        // as designed; the state's caption replaces it
    float left, top, width, height;
    std::optional<Rgb> foreground; // none: the system's colour
    std::optional<Rgb> background; // none: the system's colour, or transparent below
    bool transparent = false;
    bool centred = false;
    bool bordered = true; // frames: border and caption
    int tabIndex = -1;    // -1: takes no focus
    ViewArea area = ViewArea::Static;
};

// Every control as designed, in stacking order (see ControlId), indexed by ControlId.
std::span<const ControlLayout, kControlCount> formLayout();
inline const ControlLayout& layoutOf(ControlId id) {
    return formLayout()[indexOf(id)];
}

// What changes about a control. The caption views the window's own storage and stays valid
// until the next event reaches the window.
struct ControlState {
    std::string_view caption; // caption, or the text of a text box
    float left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;  // check boxes and the toggle
    bool selected = false; // option buttons
};

// Where the status area begins below the design, in twips from the top of the client area.
// `designClient` is the client height the window's height leaves, `topLevel` the states of
// the controls outside frames. A shown control the design shows for the most part is shown
// whole above it, one the design shows for the lesser part or not at all lies below it: no
// shown control lies across it.
float statusAreaTop(float designClient, std::span<const ControlState> topLevel);

// One zone rectangle of the map, in twips inside Frame1.
struct ZoneRectView {
    float left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
    Rgb background;
    std::string_view caption;
};

// The zone map Frame1 as one picture: black, the eight zones from 0 at the bottom of the
// stack to 7 on top with their captions centred in the system's window-text colour, the
// marker above them. A hidden zone or one with a negative width or height draws nothing.
struct ZoneMapView {
    float width = 3276, height = 3276;
    Rgb background;
    std::array<ZoneRectView, kZoneCount> zones{};
    float markerLeft = 0, markerTop = 0, markerSize = 200;
    Rgb markerColour;
    std::string_view markerCaption;
};

// A control as it stands now: its layout with its state applied.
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

// One status line beside the design: a short text, and the whole text with what to do for
// the box the user can open from it (empty: nothing more to say).
struct StatusLine {
    std::string text;
    std::string details;
    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// One entry of the menu bar; a caption of "-" is a separator. Leaves carry their command.
struct MenuItem {
    std::string name;
    std::string caption; // as stored: "&&" shows as one ampersand
    std::vector<MenuItem> children;
    std::optional<CommandId> command;
    // Shows a check mark when Form2::menuChecked() says so.
    bool checkable = false;
    bool isSeparator() const { return caption == "-"; }
};

// The menu bar as designed: each command once, under its own name (see CommandId).
const std::vector<MenuItem>& formMenuBar();

} // namespace trelvane
