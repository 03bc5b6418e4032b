// Whether a command runs now and under which label, its shortcut as text, and the hub lookup.
#include "quirewell/engine/commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quirewell/crypt/security.hpp"
#include "quirewell/engine/edit_op.hpp"

namespace qw::engine {

namespace {

constexpr std::uint32_t kSecurityBits = 0xF3C;  // every bit is needed to change security

// What the open record says about what may be changed; built from the record alone.
struct Access {
    const OpenDocument* doc = nullptr;  // null: no document
    bool restricted = false;            // encrypted and not opened with the owner password
    std::uint32_t p = 0;

    bool editable() const { return doc && doc->editable(); }
    // Without a restriction p is not looked at. Of several bits one is enough: kAssemble | kModify
    // is met by kModify alone.
    bool grants_any(std::uint32_t bits) const { return !restricted || (p & bits) != 0; }
    // Here a single missing bit refuses: a p with all of kSecurityBits but one fails, though it
    // would pass grants_any.
    bool grants_all(std::uint32_t bits) const { return !restricted || (p & bits) == bits; }
    bool content_changes() const { return editable() && grants_any(permission::kModify); }
};

Access access_of(const Session& session, std::optional<DocId> id) {
    Access access;
    if (!id) return access;
    access.doc = session.find(*id);
    // Returning here leaves restricted false and p 0, which grants_any and grants_all read as full
    // rights. That enables nothing, since the tests in available() ask editable() before they look
    // at the bits. The check also proves that doc is not null before its edit state is read below.
    if (!access.editable()) return access;
    // The handler the file was read with decides, as it does when an edit is applied.
    if (const cos::HandlerRef& handler = access.doc->edit_state()->document.read_handler()) {
        // A model without a read handler skips this block and stays unrestricted.
        access.restricted = handler->opened_with_user_password;
        access.p = static_cast<std::uint32_t>(handler->params.p);
    }
    return access;
}

bool has_stamp(const OpenDocument& doc, edit::StampKind kind) {
    return std::ranges::find(doc.stamp_settings(), kind) != doc.stamp_settings().end();
}

bool has_redact_comment(const OpenDocument& doc) {
    return std::ranges::any_of(doc.report().annotations, [](const auto& a) { return a.subtype == "Redact"; });
}

bool has_fields(const OpenDocument& doc) { return doc.fields() && !doc.fields()->empty(); }

// The order within a case matters: && stops at the first false, so a null or uneditable document
// is refused before *a.doc is dereferenced. A new case that reads the document must start with
// such a test too.
bool available(Availability availability, const Access& a) {
    using A = Availability;
    switch (availability) {
    case A::HeaderFooter: return a.content_changes() && has_stamp(*a.doc, edit::StampKind::HeaderFooter);
    case A::Watermark: return a.content_changes() && has_stamp(*a.doc, edit::StampKind::Watermark);
    case A::Background: return a.content_changes() && has_stamp(*a.doc, edit::StampKind::Background);
    case A::Always: return true;
    case A::Open: return a.doc != nullptr;
    case A::PageChanges: return a.editable() && a.grants_any(permission::kAssemble | permission::kModify);
    case A::ContentChanges: return a.content_changes();
    case A::Commenting: return a.editable() && a.grants_any(permission::kAnnotate);
    case A::FormClearing:
        return a.editable() && a.grants_any(permission::kFillIn | permission::kAnnotate) && has_fields(*a.doc);
    case A::Comments: return a.content_changes() && !a.doc->report().annotations.empty();
    case A::Fields: return a.content_changes() && has_fields(*a.doc);
    case A::RedactMarks: return a.content_changes() && has_redact_comment(*a.doc);
    // Changing security needs the full set of bits, where the cases above are content with one of
    // theirs.
    case A::SecurityChange: return a.editable() && a.grants_all(kSecurityBits);
    case A::SecurityRemoval:
        return a.editable() && a.grants_all(kSecurityBits) && a.doc->security_summary().has_value();
    // Undo and redo depend on the history alone; the permission bits are not consulted.
    case A::UndoSteps: return a.editable() && !a.doc->edit_state()->undo.empty();
    case A::RedoSteps: return a.editable() && !a.doc->edit_state()->redo.empty();
    }
    // Reached when the value matches no enumerator; such a command stays disabled.
    return false;  // not a class
}

}  // namespace

// Gives a pointer into the COMMANDS table, or null for an unknown id, so callers must test it
// before use.
const CommandSpec* find_command(std::string_view id) {
    const auto it = std::ranges::find(COMMANDS, id, &CommandSpec::id);
    return it == COMMANDS.end() ? nullptr : &*it;
}

// The access is worked out anew on each call, so the answer follows the document's current state
// and nothing has to be invalidated after an edit.
bool command_enabled(const CommandSpec& command, const Session& session, std::optional<DocId> doc) {
    return available(command.availability, access_of(session, doc));
}

std::string command_label(const CommandSpec& command, const Session& session, std::optional<DocId> doc) {
    const bool undo = command.id == "edit.undo";
    if (undo || command.id == "edit.redo") {
        // No id, an unknown id, an uneditable document and an empty history all end at the
        // command's fixed label.
        const OpenDocument* open = doc ? session.find(*doc) : nullptr;
        if (open && open->editable()) {
            const std::vector<UndoEntry>& steps = undo ? open->edit_state()->undo : open->edit_state()->redo;
            // The last entry is the one that the next undo or redo takes, so its label is shown:
            // an entry labelled "Rotate" gives "Undo Rotate".
            if (!steps.empty())
                return undo ? fmt::format("Undo {}", steps.back().label) : fmt::format("Redo {}", steps.back().label);
        }
    }
    return std::string(command.label);
}

std::string shortcut_text(const Shortcut& shortcut, bool mac_style) {
    std::string text;
    // With command, shift and the key S this gives the shift sign, the command sign and S without
    // separators; the other style gives "Ctrl+Shift+S".
    if (mac_style) {
        if (shortcut.ctrl) text += "\u2303";
        if (shortcut.shift) text += "\u21E7";
        if (shortcut.command) text += "\u2318";
        text += shortcut.key;
        return text;
    }
    // Command and ctrl share one prefix here, so a shortcut with both set shows "Ctrl+" once, and
    // two shortcuts that differ only in that read the same.
    if (shortcut.command || shortcut.ctrl) text += "Ctrl+";
    if (shortcut.shift) text += "Shift+";
    text += shortcut.key;
    return text;
}

// The result is the position in HUB_TOOL_IDS, so reordering that list changes the numbers callers
// get.
std::optional<std::size_t> hub_tool(std::string_view id) {
    const auto it = std::ranges::find(HUB_TOOL_IDS, id);
    if (it == HUB_TOOL_IDS.end()) return std::nullopt;
    return static_cast<std::size_t>(it - HUB_TOOL_IDS.begin());
}

}  // namespace qw::engine
