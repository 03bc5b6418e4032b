// The modal dialog host: the per-frame outcome record, the host's widths and close decision, the
// shared dialog widgets and the small informational dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "dialogs/outcome_state.hpp"
#include "core/recovery.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::dialogs {

inline constexpr const char* kDialogLayerId = "##dialog_layer";

// What one frame of the open dialog asks for; created empty before the layer is drawn.
struct DialogOutcome {
    Dialog dialog;       // the dialog being shown
    Dialog next_dialog;  // becomes the open dialog when it stays open
    theme::Palette palette;
    bool close = false;
    std::optional<std::string> command;
    std::optional<std::uint32_t> open_revision;
    std::optional<SplitChoice> split_plan;
    bool replace_pages = false;
    std::optional<Dialog::Kind> confirmed_kind;
    std::optional<engine::EditOp> link_edit;
    bool extract = false;
    bool rotate = false;
    std::optional<engine::EditOp> duplicate_field_edit;
    bool optimize = false;
    bool summarize = false;
    bool revert = false;
    bool print = false;
    bool field_props = false;
    bool comment_props = false;
    bool alt_text = false;
    bool create_stamp = false;
    bool combine = false;
    bool compare = false;
    bool recognize_text = false;
    bool accessibility_check = false;
    bool start_action = false;
    bool export_ = false;
    bool marks = false;
    bool page_boxes = false;
    bool protect = false;
    std::optional<engine::EditOp> number_pages_edit;
    bool number_pages_ok = false;
    std::optional<bool> recovery;  // true recover, false discard
    std::optional<SplitChoice> split;
    bool properties_ok = false;
};

// A fresh outcome for `dialog`: nothing requested, the next dialog the shown one.
DialogOutcome fresh_outcome(Dialog dialog, const theme::Palette& palette);

// The content width the host gives the kind, and the width the body widens it to.
float host_width(Dialog::Kind kind);
float dialog_width(Dialog::Kind kind);

// Whether the kind shows the active document, and so closes silently when there is none.
bool document_bound(Dialog::Kind kind);

// Whether the dialog closes after this frame: `layer_close` is the backdrop click or Escape.
bool closes(const DialogOutcome& outcome, bool layer_close);

// The requests the outcome holds, in the order they are carried out (late ones last).
std::vector<std::string_view> request_order(const DialogOutcome& outcome);

// Carries out the requests before the close decision, then after it.
void carry_out_early(App& app, DialogOutcome& outcome);
void carry_out_late(App& app, DialogOutcome& outcome);

// The modal layer with the host inside; true when the backdrop was clicked or Escape closes it.
bool dialog_layer(App& app, DialogOutcome& outcome);
// One frame of the open dialog inside the layer's content area.
void dialog_host(App& app, DialogOutcome& outcome);

// Shared dialog widgets; a flag is only ever set to true.
void group_box(const theme::Palette& palette, std::string_view title, const std::function<void()>& contents);
void ok_cancel_row(bool& ok, bool& cancel);
void ok_close_row(bool& request, bool& close);
// The footer of Properties, About, Shortcuts, Split, NumberPages and Recovery.
void dialog_footer(DialogOutcome& outcome, bool properties_changed);
widgets::Response option_row(const theme::Palette& palette, bool selected, std::string_view label);
// A primary `label` button then "Cancel"; whether each was clicked this frame.
struct Confirmed {
    bool confirmed = false;
    bool cancelled = false;
};
Confirmed confirm_row(std::string_view label);
// The primary button then plain ones, right-aligned; the clicked label.
std::optional<std::string> horizontal_row(std::string_view primary, std::span<const std::string_view> others);
// A dialog title: 18 pt semibold, then 8 pt of space.
void title(std::string_view text);

// `text` without blanks around it.
std::string_view trim_blank(std::string_view text);
// The width a dialog button takes for `label`.
float button_width(std::string_view label);
// Places the cursor so that buttons with these labels, 8 points apart, end at the right edge.
void right_align(std::initializer_list<std::string_view> labels);
// Inside a modal: Escape (then consumed) or a click outside it, while no pop-up lies above it.
bool modal_close_requested();

// `text` cut after `max` code points.
std::string cut_code_points(std::string text, std::size_t max);

// One row of the Shortcuts dialog.
struct ShortcutRow {
    std::string keys;
    std::string description;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};
// The command table's shortcuts (labels without trailing "…"), then the fixed rows.
std::vector<ShortcutRow> shortcut_rows();

// "just now", "{} min ago" or "{} h ago" for an autosave `saved_at` seen at `now`.
std::string saved_ago(std::uint64_t saved_at, std::uint64_t now);
// One Recovery row's detail: the age, and " · password-protected" for an encrypted copy.
std::string recovery_detail(const recovery::RecoveryMeta& entry, std::uint64_t now);
// The clock icon and "Recover unsaved documents?".
void recovery_heading(theme::Colour icon_colour);
// One row of a two-column grid per entry: its name, then recovery_detail in `colour`.
void recovery_rows(std::span<const recovery::RecoveryMeta> entries, std::uint64_t now, theme::Colour colour);

}  // namespace qw::ui::dialogs

namespace qw::ui::widgets {

struct LinkButton {
    std::string_view icon;
    std::string_view label;
    std::string_view command;
    bool accent = false;
    std::string_view hover_text;
};
// Icon-and-text buttons that wrap onto further rows; the clicked one's command id.
std::optional<std::string_view> link_buttons(std::span<const LinkButton> buttons);
// The community row of the Help link records: the first in the accent style, each showing its
// address on hover.
std::array<LinkButton, 4> community_link_buttons();

}  // namespace qw::ui::widgets
