// The dialog kit: the per-frame outcome record, the shared dialog widgets and button rows.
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
#include "dialogs/split_rule_state.hpp"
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

// How a kind is shown, one row per kind of the dialog table.
struct DialogOption {
    std::string_view name;  // the start-up option's value
    std::uint8_t payload = 0;
};
struct DialogDescriptor {
    Dialog::Kind kind;
    std::string_view variant;                // the `ui.state` name
    std::span<const DialogOption> options;  // the start-up option's values that open it
    float width = 520;                       // the content width the host gives it
    float body_width = 0;                    // what its body widens it to; 0: the host's
    std::string_view title;                  // drawn by the host first; empty: drawn by the body
    bool document = false;                          // closes silently without an active document
    bool (*record_present)(const App&) = nullptr;  // closes silently when this says its record is gone
    void (*footer)(App&, DialogOutcome&) = nullptr;  // the shared footer's buttons, if it has them
    void (*body)(App&, DialogOutcome&) = nullptr;
    void (*run)(App&, DialogOutcome&) = nullptr;  // carries out its confirmation
    bool thumbnails = false;                      // its body shows the active tab's page thumbnails
};
// The kind's row of the dialog table.
const DialogDescriptor& descriptor(Dialog::Kind kind);

// The shared footer with only "Close".
void close_footer(App& app, DialogOutcome& outcome);

// A fresh outcome for `dialog`: nothing requested, the next dialog the shown one.
DialogOutcome fresh_outcome(Dialog dialog, const theme::Palette& palette);
// A dialog button, after the one before it on the line when `same_line`; whether it was clicked.
bool button(std::string_view label, bool primary, bool same_line);

// Shared dialog widgets; a flag is only ever set to true.
void group_box(const theme::Palette& palette, std::string_view title, const std::function<void()>& contents);
void ok_cancel_row(bool& ok, bool& cancel);
void ok_close_row(bool& request, bool& close);
widgets::Response option_row(const theme::Palette& palette, bool selected, std::string_view label);
// A primary `label` button then "Cancel"; whether each was clicked this frame.
struct Confirmed {
    bool confirmed = false;
    bool cancelled = false;
};
Confirmed confirm_row(std::string_view label);
// The one button row of every dialog, laid out from the right edge leftwards: the primary
// button rightmost, then each other button to its left in list order. The primary is greyed out
// unless `primary_enabled`. The clicked label.
std::optional<std::string> button_row(std::string_view primary, std::span<const std::string_view> others,
                                      bool primary_enabled = true);
// The primary button then plain ones, as `button_row` lays them out; the clicked label.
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
// `clicks`: whether a click outside counts (not before the dialog has found its place).
bool modal_close_requested(bool clicks = true);
// Enter pressed in the current dialog while no field keeps the keys (a one-line field lets go of
// them on Enter) and no list or menu lies above it: the dialog's primary button.
bool enter_confirms();

// `text` cut after `max` code points.
std::string cut_code_points(std::string text, std::size_t max);

}  // namespace qw::ui::dialogs
