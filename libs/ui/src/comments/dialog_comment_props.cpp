/*
 * Lets a person edit a copy of one comment's details and turns the difference into an edit once OK
 * is pressed. edit_comment stores a record holding the details twice, as found and as edited, and
 * opens the dialog. properties_dialog redraws from that record each frame, and its fields write to
 * the edited copy. OK merely raises a request in the outcome; run_comment_props then takes the
 * record away and applies the edit built from it.
 */
#include "comments/dialog_comment_props.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "quirewell/engine/comment_details.hpp"
#include "dialogs/dialog_controls.hpp"
#include "core/property_edits.hpp"
#include "shell/side_panel.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui {

namespace {

constexpr std::array<annot::NoteIcon::Value, 7> kIcons = {
    annot::NoteIcon::Comment, annot::NoteIcon::Note,         annot::NoteIcon::Help,      annot::NoteIcon::Insert,
    annot::NoteIcon::Key,     annot::NoteIcon::NewParagraph, annot::NoteIcon::Paragraph,
};

// A comment that can't be restyled still shows its values, but greyed and inert, with the reason
// above them.
void appearance_tab(comments::CommentPropsState& s) {
    annot::CommentDetails& e = s.edited;
    const bool editable = s.initial.restylable;
    if (!editable) widgets::label("This comment's appearance can't be changed yet.");
    ImGui::BeginDisabled(!editable);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 5});
    if (ImGui::BeginTable("comment-appearance", 2)) {
        // The icon and thickness rows appear only when the comment carries such a value, so
        // neither can be added here to a comment without one.
        if (e.icon) {
            dialogs::label_cell("Icon");
            // An icon that isn't in kIcons still shows its name on the closed combo, though no row
            // is then marked as current.
            const std::string current(e.icon->pdf_name());
            ImGui::SetNextItemWidth(200);
            if (widgets::begin_combo("##icon", current.c_str())) {
                for (const annot::NoteIcon::Value icon : kIcons)
                    if (widgets::row(std::string(annot::NoteIcon(icon).pdf_name()).c_str(), *e.icon == icon))
                        e.icon = annot::NoteIcon(icon);
                widgets::end_combo();
            }
        }
        dialogs::label_cell("Colour");
        if (const auto picked = widgets::colour_swatches(e.colour)) e.colour = *picked;
        dialogs::label_cell("Opacity");
        // Shown in whole percent, so 0.456 reads 46%. The opacity is written back only when the
        // slider reports a change, so opening the dialog doesn't round the stored value.
        double percent = std::round(e.opacity * 100);
        ImGui::SetNextItemWidth(220);
        if (widgets::slider_double("##opacity", percent, 0, 100, "%.0f%%", "Opacity")) e.opacity = percent / 100.0;
        if (e.border_width) {
            dialogs::label_cell("Thickness");
            double width = *e.border_width;
            ImGui::SetNextItemWidth(220);
            // Snaps to half points within the slider's range: 3.3 doubles to 6.6, rounds to 7 and
            // gives 3.5.
            if (widgets::slider_double("##thickness", width, 0.5, 12.0, "%.1f pt", "Thickness"))
                e.border_width = std::clamp(std::round(width * 2) / 2.0, 0.5, 12.0);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndDisabled();
}

void general_tab(comments::CommentPropsState& s) {
    annot::CommentDetails& e = s.edited;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {6, 5});
    if (ImGui::BeginTable("comment-general", 2)) {
        // A missing author or subject shows as an empty field. It is stored only after typing, so
        // an untouched field stays missing instead of becoming empty text.
        std::string author = e.author.value_or(""), subject = e.subject.value_or("");
        dialogs::label_cell("Author");
        ImGui::SetNextItemWidth(280);
        if (widgets::text_field("##author", author)) e.author = author;
        dialogs::label_cell("Subject");
        ImGui::SetNextItemWidth(280);
        if (widgets::text_field("##subject", subject)) e.subject = subject;
        dialogs::label_cell("Modified");
        widgets::label(e.modified ? render::display_date(*e.modified) : "\u2014");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace

namespace comments {

// Returns the stored pointer itself, not a copy, so edit_comment can replace the record and
// run_comment_props can empty it.
std::shared_ptr<CommentPropsState>& comment_props(App& app) {
    return app.dialog_records.get<std::shared_ptr<CommentPropsState>>();
}
const std::shared_ptr<CommentPropsState>& comment_props(const App& app) {
    return app.dialog_records.get<std::shared_ptr<CommentPropsState>>();
}

void edit_comment(App& app, std::uint64_t page, std::uint64_t index) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    std::optional<annot::CommentDetails> details = engine::comment_details(*doc, page, index);
    if (!details) return;  // the comment is gone
    auto state = std::make_shared<CommentPropsState>();
    // The copy has to come before the move on the next line, which gives up the contents of
    // details.
    state->initial = *details;
    state->edited = std::move(*details);
    state->page = page;
    state->index = index;
    comment_props(app) = std::move(state);
    app.dialog = Dialog{Dialog::Kind::CommentProps};
}

std::vector<std::string> review_history(std::span<const Comment> list, const Comment& comment) {
    std::vector<std::string> out;
    // Replies find their comment by name, so a nameless one has no history. Comparing an unset
    // name below could also match comments that reply to nothing.
    if (!comment.name) return out;
    // Marked and Unmarked arrive as state replies too, but they are left out of the history.
    for (const Comment& c : list)
        if (c.in_reply_to == comment.name && c.state && *c.state != "Marked" && *c.state != "Unmarked")
            out.push_back(fmt::format("{} \u2014 {}  {}", *c.state, c.author.value_or(""), c.modified.value_or("")));
    return out;
}

namespace {

// Finds the comment again by page and index in a freshly derived list; when it is no longer there,
// the history is empty.
std::vector<std::string> history_lines(const engine::OpenDocument& doc, const CommentPropsState& s) {
    const std::vector<Comment> list = comments_panel::comment_list(doc.report().annotations);
    for (const Comment& c : list)
        if (c.page == s.page && c.index == s.index) return review_history(list, c);
    return {};
}

}  // namespace

void properties_dialog(App& app, dialogs::DialogOutcome& out) {
    const engine::OpenDocument* doc = app.active_document();
    // The dialog can't go on without its record or an active document, so it closes itself without
    // raising a request.
    if (!comment_props(app) || !doc) {
        out.close = true;
        return;
    }
    CommentPropsState& s = *comment_props(app);
    panels::styled_label(fmt::format("{} Properties", kind_label(s.initial.subtype)), theme::Family::SemiBold, 18,
                         out.palette.text);
    ImGui::Dummy({0, 6});
    static constexpr std::array<const char*, 3> kTabs = {"Appearance", "General", "Review History"};
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        if (widgets::tab_button(kTabs[i], s.tab == i).clicked) s.tab = static_cast<std::uint8_t>(i);
    }
    ImGui::Dummy({0, 6});
    switch (s.tab) {
        case 0: appearance_tab(s); break;
        case 1: general_tab(s); break;
        default: {
            // Deriving the list every frame would be wasteful, so the lines are kept until the
            // document or its change counter differs. They are first built when this tab is shown.
            if (!s.history || s.history->doc != doc->id() || s.history->changes != doc->change_counter())
                s.history = CommentPropsState::History{doc->id(), doc->change_counter(), history_lines(*doc, s)};
            const std::vector<std::string>& lines = s.history->lines;
            if (lines.empty()) widgets::label("No status has been set.");
            for (const std::string& line : lines) widgets::label(line);
        }
    }
    ImGui::Dummy({0, 12});
    // Sits below the tabs, so it is reachable from each of them and stays usable when the
    // appearance is disabled.
    widgets::check_box("Locked", s.edited.locked);
    bool ok = false, cancel = false;
    dialogs::ok_cancel_row(ok, cancel);
    if (ok) out.comment_props = true;
    if (ok || cancel) out.close = true;
}

void run_comment_props(App& app) {
    // Taking the record out first means a second call finds nothing to apply, while the local
    // pointer keeps it alive until the edit is built.
    const std::shared_ptr<CommentPropsState> state = std::exchange(comment_props(app), nullptr);
    if (!state) return;
    if (std::optional<engine::EditOp> edit = comments::comment_properties_edit(*state)) app.apply_edit(std::move(*edit));
}

}  // namespace comments
}  // namespace qw::ui
