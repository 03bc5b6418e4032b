// Remove hidden information and Sanitize: the bodies and what their buttons start.
#include "tools/dialog_clean.hpp"

#include <imgui.h>

#include <optional>

#include <fmt/format.h>

#include "quirewell/redact/sanitize.hpp"
#include "core/app.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "widgets/theme.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::tools {

// Runs two clean-up dialogs whose bodies only report the user's choice through the outcome, while
// separate functions make the edits. Opening Remove hidden information fills a list of rows kept
// in the app's dialog records. The body draws and toggles those rows, and remove_hidden turns the
// selected ones into a single edit. Sanitize has no options and so keeps no rows. Both edits go
// through app.apply_edit, and their notices are posted only when it reports success.
void open_remove_hidden(App& app) {
    const engine::OpenDocument* doc = app.active_document();
    if (!doc) return;
    // The rows outlive the dialog, so those of an earlier opening must go first, or the new
    // inventory would be appended to them.
    tools::hidden_choices(app).clear();
    // A document that is not editable still opens the dialog, but with no rows, so there is
    // nothing to select.
    if (doc->editable())
        for (const redact::HiddenItem& item : redact::hidden_inventory(doc->edit_state()->document))
            tools::hidden_choices(app).push_back({item.count, item.category, item.count > 0});
    app.dialog = Dialog{Dialog::Kind::RemoveHidden};
}

void remove_hidden(App& app) {
    engine::RemoveHiddenInformation edit;
    std::uint64_t total = 0;
    for (const HiddenChoice& c : tools::hidden_choices(app)) {
        // A row with nothing found is passed over even when selected. Of a selected row with 3
        // items, a selected one with 0 and an unselected one with 5, only the first is taken and
        // the total is 3.
        if (!c.selected || c.count == 0) continue;
        edit.categories.push_back(c.category);
        total += c.count;
    }
    if (edit.categories.empty()) return;
    // The number in the notice is the sum of the counts taken at opening, not a result of the
    // edit.
    if (app.apply_edit(engine::EditOp{std::move(edit)}))
        app.post(fmt::format("Removed {} hidden item{}. Save to remove them from the file.", total,
                             total == 1 ? "" : "s"));
}

void remove_hidden_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    dialogs::sized_text(p.text_muted, 13, "Select the items to remove from this document.");
    ImGui::Dummy({0, 8});
    bool any = false;
    for (HiddenChoice& c : tools::hidden_choices(app)) {
        ImGui::BeginDisabled(c.count == 0);
        const std::string label(redact::category_label(c.category));
        widgets::check_box(label.c_str(), c.selected);
        ImGui::SameLine(0, 8);
        dialogs::sized_text(p.text_muted, 13, c.count == 0 ? std::string("None found") : fmt::format("{}", c.count));
        ImGui::EndDisabled();
        // Worked out afresh on each draw, after the check box has run, so a click counts for the
        // button in the same frame.
        any = any || (c.selected && c.count > 0);
    }
    ImGui::Dummy({0, 6});
    dialogs::sized_text(p.text_muted, 11.5f, "Form fields are flattened: their values stay visible. Saving rewrites the whole file.");
    ImGui::Dummy({0, 12});
    const dialogs::RowClick row = dialogs::primary_cancel_row("Remove", any);
    const bool remove = row == dialogs::RowClick::Primary;
    if (row == dialogs::RowClick::Cancel) out.close = true;
    if (remove && any) {
        out.confirmed_kind = Dialog::Kind::RemoveHidden;
        out.close = true;
    }
}

void sanitize_body(dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    dialogs::sized_text(p.text, 13,
            "Sanitizing removes hidden information from the document: metadata, file attachments, comments, form "
            "fields (flattened), hidden text and layers, bookmarks, links, actions and scripts, and private "
            "application data.");
    ImGui::Dummy({0, 4});
    dialogs::sized_text(p.text_muted, 11.5f, "Save the document afterwards; saving rewrites the whole file so nothing removed stays in it.");
    ImGui::Dummy({0, 12});
    const dialogs::Confirmed c = dialogs::confirm_row("Sanitize");
    if (c.confirmed) out.confirmed_kind = Dialog::Kind::Sanitize;
    // Both buttons close the dialog; only a confirmed one also leaves a kind in the outcome.
    if (c.confirmed || c.cancelled) out.close = true;
}

}  // namespace qw::ui::tools

namespace qw::ui::tools {

void sanitize(App& app) {
    if (app.apply_edit(engine::EditOp{engine::Sanitize{}}))
        app.post("Document sanitized. Save to finish: saving rewrites the whole file.");
}

}  // namespace qw::ui::tools

namespace qw::ui::tools {

std::vector<HiddenChoice>& hidden_choices(App& app) { return app.dialog_records.get<std::vector<HiddenChoice>>(); }

}  // namespace qw::ui::tools
