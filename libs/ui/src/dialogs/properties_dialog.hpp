// The Document Properties dialog: its records, its rows and the edits it computes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/edit_op.hpp"

namespace qw::engine {
class OpenDocument;
struct SecuritySummary;
}

namespace qw::organize {
struct InitialView;
}

namespace qw::ui {
struct App;
}

namespace qw::ui::dialogs {

struct DialogOutcome;
// The Document Properties dialog's information entries as edited, for the document `doc`.
struct DocInfoEdit {
    std::uint64_t doc = 0;
    std::string title, author, subject, keywords;
};

// The Initial View tab's settings as edited, for the document `doc`. The three choices hold the
// values of organize::OpenView, PageMode and PageLayout.
struct InitialViewEdit {
    std::uint64_t doc = 0;
    std::uint8_t magnification = 0;  // 6: Zoom
    double zoom = 0;                 // percent, for Zoom only
    std::optional<std::string> language;
    std::size_t open_page = 0;
    bool resize_window = false;
    bool center_window = false;
    bool full_screen = false;
    std::uint8_t show_title = 0;  // 1: the document's title
    bool hide_menu_bar = false;
    bool hide_toolbars = false;
    bool hide_window_controls = false;
    std::uint8_t binding = 0;  // 1: right edge
    std::uint8_t navigation = 0;
    std::uint8_t page_layout = 0;
};

// The edits the dialog driver builds while the dialog shows, dropped when it closes.
struct PropertiesEdits {
    std::optional<DocInfoEdit> doc_info;
    std::optional<InitialViewEdit> initial_view;
};
PropertiesEdits& properties_edits(App& app);
const PropertiesEdits& properties_edits(const App& app);

// The Initial View record of a document's settings, and the settings a record writes.
InitialViewEdit initial_view_edit(std::uint64_t doc, const organize::InitialView& view);
organize::InitialView initial_view_settings(const InitialViewEdit& edit);
// Whether the record differs from the document's settings; the zoom counts for Zoom only.
bool initial_view_differs(const InitialViewEdit& edit, const organize::InitialView& current);
// The Magnification box's text: a fixed label, or the zoom in its shortest form with "%".
std::string magnification_text(const InitialViewEdit& edit);
// The Language field's text as stored: trimmed, none when blank.
std::optional<std::string> language_value(std::string_view typed);

// "1023 bytes (1023 bytes)", "1.0 KB (1024 bytes)", "1.5 MB (1572864 bytes)".
std::string file_size_row(std::uint64_t bytes);
// "8.50 × 11.00 in" for points; "—" without a first page.
std::string page_size_row(std::optional<std::array<float, 2>> size);
// The revisions the Revisions row offers for a file of `count`: count - 1 down, at most 12.
std::vector<std::uint32_t> revision_buttons(std::size_t count);

struct PropertyRow {
    std::string label;
    std::string value;
    friend bool operator==(const PropertyRow&, const PropertyRow&) = default;
};
// The Security tab's rows for a document's security summary (none: no security).
std::vector<PropertyRow> security_rows(const std::optional<engine::SecuritySummary>& summary);
// Whether the Security tab offers its protect buttons.
bool offers_protection(bool editable, const std::optional<engine::SecuritySummary>& summary);

// Builds the information record for the active document unless it has one for it.
void prepare_properties(App& app);
// The dialog's pending edits: none without a record or its document, else what differs.
std::optional<std::vector<engine::EditOp>> apply_initial_view(const App& app);
// Applies the pending edits as one "Change document properties" step.
void apply_properties(App& app);

// The body of the selected tab, with the heading and tab bar.
void properties_dialog(App& app, DialogOutcome& outcome);
// "OK" and "Cancel" while the tabs hold changes, else "Close".
void properties_footer(App& app, DialogOutcome& outcome);

}  // namespace qw::ui::dialogs

namespace qw::ui::dialogs {
// Opens revision `n` of the active document in a new tab.
void open_revision(App& app, std::uint32_t n);
}  // namespace qw::ui::dialogs
