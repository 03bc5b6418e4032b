// The right-hand side panel: its header, header tools, body dispatch and the empty-panel notice,
// and the three flags the frame computes before drawing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "widgets/theme.hpp"
#include "core/panel_requests.hpp"

namespace qw::ui::panels {

// What a document allows, as the flags read it: an edit state, a read-only reason and, when
// it is encrypted without owner access, its permission word.
struct DocumentRights {
    bool editable = false;
    bool read_only = false;
    std::optional<engine::Permissions> permissions;  // none when not encrypted
};
DocumentRights document_rights(const engine::OpenDocument& doc);

// Editable and, when encrypted, granted changing annotations (0x20).
bool comments_editable(const DocumentRights& rights);
// Editable, no read-only reason and, when encrypted, granted modifying (0x8) or assembling (0x400).
bool page_changes_allowed(const DocumentRights& rights);
// The tools pane shows the "form" tool, or the canvas places form fields, with the preview off.
bool form_editing(bool tools_pane_open, const ToolsPage& page, const Mode& mode, bool form_preview);

std::string_view side_panel_title(SidePanel panel);
// The header's count badge; Compare only for a comparison whose newer document is `doc`.
std::optional<std::size_t> side_panel_count(SidePanel panel, const engine::OpenDocument& doc,
                                            const std::optional<Comparison>& comparison);

// What the frame hands the panel every frame.
struct SidePanelInputs {
    SidePanel panel = SidePanel::Comments;
    const engine::OpenDocument* doc = nullptr;
    DocView* view = nullptr;
    std::string_view author;
    std::span<const CommentToolStyle> comment_styles;
    bool comments_editable = false;
    bool page_changes_allowed = false;
    bool form_editing = false;
    const std::optional<Comparison>* comparison = nullptr;
    std::optional<BookmarkRename>* bookmark_rename = nullptr;
    std::vector<std::string>* expanded_signatures = nullptr;
    const std::optional<a11y::Report>* a11y_report = nullptr;
    engine::DocId a11y_results_doc = 0;
    CheckerView* checker_view = nullptr;
};

// What one panel draws in the scrolled body.
using PanelContents = void (*)(const SidePanelInputs& in, PanelRequests& requests);
// The header row, 6 pt of space and the scrolled body, which `contents` fills.
void side_panel(const SidePanelInputs& in, PanelRequests& requests, PanelContents contents);
void side_panel_header(std::string_view title, std::optional<std::size_t> count, theme::Colour badge,
                       const SidePanelInputs& in, PanelRequests& requests);
// The right-aligned tools, from the right edge leftwards.
void side_panel_header_tools(const SidePanelInputs& in, PanelRequests& requests);
// The "Bookmark options" menu's entries; a click stores its expand depth.
void bookmark_options_menu(std::optional<std::uint64_t>& expand);
// The named icon over a message, centred.
void empty_state(const theme::Palette& palette, std::string_view icon, std::string_view message);

// A label in one of the interface's families and a colour.
void styled_label(std::string_view text, theme::Family family, float size, theme::Colour colour);

// ---- the tools pane's own parts ----
struct PaneHeader {
    bool back = false, close = false;
};
// The pane's header row: the back button when asked for, the title and the close button.
PaneHeader pane_header(std::string_view title, bool back_button);
// "{} mark{}", or nothing for none.
std::string redaction_marks_text(std::size_t count);
// "Redact all" and "Clear all", disabled without marks; a click stores its command id.
void redaction_actions(std::size_t marks, std::string& command);
void tools_pane_close_button(bool& close);

}  // namespace qw::ui::panels
