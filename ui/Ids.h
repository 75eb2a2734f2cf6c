#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace trelvane {

// Every control of the main window, in stacking order: each frame's children from the
// bottom of the stack to the top, a frame before its children.
enum class ControlId : std::uint8_t {
    Frame1,
    Label_G0,
    Label_G1,
    Label_G2,
    Label_G3,
    Label_G4,
    Label_G5,
    Label_G6,
    Label_G7,
    Labelx,
    Label3,
    Label1,
    Label8,
    Label7,
    Text1,
    Frame4,
    Option1,
    Label4,
    Option2,
    Label5,
    Check3,
    Label6,
    Check2,
    Check4,
    Check5,
    Command4,
    Command6,
    Command7,
    Command5,
    Check1,
    Frame2,
    OptionG0,
    OptionG1,
    OptionG2,
    OptionG3,
    OptionG4,
    OptionG5,
    OptionG6,
    OptionG7,
    Command3,
    Label2,
};
constexpr std::size_t kControlCount = static_cast<std::size_t>(ControlId::Label2) + 1;

// The menu commands; submenus and separators are no commands.
enum class CommandId : std::uint8_t {
    MenuOpen,
    MenuSave,
    MenuOpenKey,
    MenuReload,
    MenuReset,
    MenuCrtDefault,
    MenuCrtKey,
    MenuCrtHelp,
    MenuNotepad,
    MenuAppFolder,
    MenuVClist,
    MenuSClist,
    Menu111,
    Menu222,
    MenuMore,
    MenuAbout,
    MenuAboutCN,
    MenuOutputKeys,
    MenuOutputButtons,
    MenuOutputBoth,
};
constexpr std::size_t kCommandCount = static_cast<std::size_t>(CommandId::MenuOutputBoth) + 1;

constexpr std::size_t indexOf(ControlId id) {
    return static_cast<std::size_t>(id);
}
constexpr std::size_t indexOf(CommandId id) {
    return static_cast<std::size_t>(id);
}

// Members of the control arrays by index, 0 to 7.
constexpr ControlId zoneLabelId(int zone) {
    return static_cast<ControlId>(static_cast<int>(ControlId::Label_G0) + zone);
}
constexpr ControlId selectorId(int zone) {
    return static_cast<ControlId>(static_cast<int>(ControlId::OptionG0) + zone);
}
// The array index of a Label_G or OptionG member; -1 for any other control.
int arrayIndexOf(ControlId id);

// Design names: "Check1", "OptionG(3)", "MenuOpen".
std::string_view nameOf(ControlId id);
std::string_view nameOf(CommandId id);
std::optional<ControlId> controlFromName(std::string_view name);
std::optional<CommandId> commandFromName(std::string_view name);

// Whether the command asks the user for a file in a file dialog before it acts (the
// profile's Open and Save, the key file's Open).
bool opensFileDialog(CommandId id);

} // namespace trelvane
