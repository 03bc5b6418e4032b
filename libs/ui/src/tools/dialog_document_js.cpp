// The Document JavaScripts dialog: the document's scripts by name, one edited, Save and Delete.
#include "tools/dialog_document_js.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <vector>

#include "quirewell/forms/scripts.hpp"
#include "core/app.hpp"
#include "core/revision_cache.hpp"
#include "dialogs/dialog_controls.hpp"
#include "dialogs/dialog_kit.hpp"
#include "tools/js_ui.hpp"
#include "widgets/widgets.hpp"

namespace qw::ui::js_ui {

using theme::Family;

namespace {

// The Document JavaScripts list the dialog last read.
struct DocumentScripts {
    // Lists a document's scripts and edits one at a time through a form with a name and a source.
    // The form and this cached list both live in the app's dialog records, so they last from one
    // draw to the next. Clicking a row copies that script into the form; Save and Delete send the
    // form's name back as a SetDocumentScript edit, with the source or with none.
    // open_document_scripts resets both records before the body first draws.
    RevisionCache<std::vector<forms::DocumentScript>> scripts;
};

}  // namespace

DocumentScriptForm& document_script_form(App& app) { return app.dialog_records.get<DocumentScriptForm>(); }

void open_document_scripts(App& app) {
    document_script_form(app) = {};
    // Drops the list read at an earlier opening, so the first draw reads the scripts again.
    app.dialog_records.get<DocumentScripts>().scripts.forget();
    app.dialog = Dialog{Dialog::Kind::DocumentJs};
}

void document_scripts_body(App& app, dialogs::DialogOutcome& out) {
    const theme::Palette& p = out.palette;
    DocumentScriptForm& f = document_script_form(app);
    dialogs::in_font(Family::SemiBold, 18, [] { widgets::label("Document JavaScripts"); });
    ImGui::Dummy({0, 6});
    // Read again only when the document changes (its own Save and Delete among the changes).
    const std::vector<forms::DocumentScript>& scripts =
        app.dialog_records.get<DocumentScripts>().scripts.get(app.active_document(), [](const engine::OpenDocument& d) {
            // A document without edit state yields an empty list and so shows the note instead of
            // rows.
            return d.edit_state() ? forms::document_scripts(d.edit_state()->document)
                                  : std::vector<forms::DocumentScript>{};
        });

    widgets::label("Script Name:");
    ImGui::SameLine(0, 8);
    ImGui::SetNextItemWidth(240);
    widgets::text_field("##script_name", f.name);
    ImGui::Dummy({0, 4});
    const float line = line_height(Family::Proportional, 13);
    // Counts at least one line, which leaves room for the note when the list is empty.
    framed_list("##document_scripts", p, 120, line * static_cast<float>(std::max<std::size_t>(scripts.size(), 1)),
                [&] {
                    if (scripts.empty()) {
                        muted_note(p, "This document has no document-level scripts.");
                        return;
                    }
                    for (std::size_t i = 0; i < scripts.size(); ++i) {
                        ImGui::PushID(static_cast<int>(i));
                        // The highlighted row follows the name field, so typing an existing name
                        // marks its row without loading its source. Only a click loads it,
                        // replacing whatever the form held.
                        if (widgets::row(scripts[i].name.c_str(), scripts[i].name == f.name)) {
                            f.name = scripts[i].name;
                            f.source = scripts[i].source;
                        }
                        ImGui::PopID();
                    }
                });
    ImGui::Dummy({0, 6});
    dialogs::in_font(Family::Monospace, 12.5f, [&] {
        const float code_line = line_height(Family::Monospace, 12.5f);
        widgets::text_area("##script_source", f.source, ImGui::GetContentRegionAvail().x,
                           code_line * 8 + 2 * ImGui::GetStyle().FramePadding.y);
    });
    ImGui::Dummy({0, 8});
    static constexpr std::array<std::string_view, 2> kOthers = {"Close", "Delete"};
    const std::optional<std::string> clicked = dialogs::horizontal_row("Save", kOthers);
    // Save and Delete both use the trimmed name: " Init " is saved as "Init", and a blank name
    // saves nothing.
    const std::string name(dialogs::trim_blank(f.name));
    if (clicked == "Save" && !name.empty()) app.apply_edit(engine::SetDocumentScript{name, f.source});
    // Delete needs a script of exactly that name in the list. The test comes first, so an unknown
    // name makes no edit, and the form is cleared only when the edit succeeds; otherwise the typed
    // text stays.
    if (clicked == "Delete" && std::ranges::any_of(scripts, [&](const auto& s) { return s.name == name; }) &&
        app.apply_edit(engine::SetDocumentScript{name, std::nullopt})) {
        f.name.clear();
        f.source.clear();
    }
    if (clicked == "Close") out.close = true;
}

}  // namespace qw::ui::js_ui
