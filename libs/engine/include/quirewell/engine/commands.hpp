// The user commands both programs share: one static table with labels, icons, menus, shortcuts
// and the state each command needs, and the questions the menus, the palette and the remote
// channel ask of it every frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quirewell/engine/session.hpp"

namespace qw::engine {

struct Shortcut {
    std::string_view key;  // one letter or digit
    bool command = false;
    bool shift = false;
    bool ctrl = false;
    friend constexpr bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The state of the session a command needs before it can run. Value 12 is not a class; an unknown
// value is never available.
enum class Availability : std::uint8_t {
    HeaderFooter = 0,      // content changes allowed and the pages carry a header & footer
    Watermark = 1,         // ... a watermark
    Background = 2,        // ... a background
    Always = 3,
    Open = 4,              // a document is open
    PageChanges = 5,       // editable; not restricted, or P has 0x400 or 0x8
    ContentChanges = 6,    // editable; not restricted, or P has 0x8
    Commenting = 7,        // editable; not restricted, or P has 0x20
    FormClearing = 8,      // editable; not restricted, or P has 0x100 or 0x20; and there are fields
    Comments = 9,          // content changes allowed and there is a comment
    Fields = 10,           // content changes allowed and there are fields
    RedactMarks = 11,      // content changes allowed and there is a Redact comment
    SecurityChange = 13,   // editable; not restricted, or P has all of 0xF3C
    SecurityRemoval = 14,  // as 13, and the document is encrypted
    UndoSteps = 15,        // editable with a non-empty undo list
    RedoSteps = 16,        // editable with a non-empty redo list
};

struct CommandSpec {
    std::optional<std::string_view> menu;  // "File", "Edit", "View", "Pages", "Help"; none outside the menus
    std::string_view id;
    std::string_view label;
    std::string_view icon;
    std::optional<Shortcut> shortcut;
    Availability availability = Availability::Always;
    bool global_shortcut = true;
};

inline constexpr std::size_t kCommandCount = 158;

// In menu order, which is also the order the remote channel lists them in.
extern const std::array<CommandSpec, kCommandCount> COMMANDS;

// The entry with exactly that id, or null.
const CommandSpec* find_command(std::string_view id);

// Whether the command can run now for the document; no id, or one that is not open, means no
// document. Reads only the open record, never the file.
bool command_enabled(const CommandSpec& command, const Session& session, std::optional<DocId> doc);

// The label to show: "Undo {}" / "Redo {}" with the step's label while there is one, else the table's.
std::string command_label(const CommandSpec& command, const Session& session, std::optional<DocId> doc);

// "Ctrl+Shift+S" style, or the symbol style "⇧⌘S" when mac_style is set.
std::string shortcut_text(const Shortcut& shortcut, bool mac_style);

inline constexpr std::size_t kHubToolCount = 23;

// The ids of the tool hub in its order; the desktop's hub table keeps this order.
extern const std::array<std::string_view, kHubToolCount> HUB_TOOL_IDS;

// The position of the hub tool with exactly that id, or none.
std::optional<std::size_t> hub_tool(std::string_view id);

}  // namespace qw::engine
