// The tool vocabularies and the commands of the tool groups: comments, forms, fill and sign,
// digital signatures, redaction, content editing, output and checks.
#include "tools/dialog_clean.hpp"
#include "tools/dialog_pdfa.hpp"
#include "app/tool_commands.hpp"
#include "core/data_files.hpp"
#include "core/tool_vocabulary.hpp"
#include "dialogs/dialog_marks.hpp"
#include "dialogs/dialog_redact_props.hpp"
#include "dialogs/dialog_redact_search.hpp"

#include "canvas/canvas_shapes.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

#include <fmt/format.h>

#include "quirewell/annot/model.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/render/text.hpp"
#include "tools/a11y_checker.hpp"
#include "tools/action_wizard.hpp"
#include "tools/dialog_alt_text.hpp"
#include "tools/dialog_a11y_options.hpp"
#include "tools/dialog_document_js.hpp"
#include "tools/js_ui.hpp"
#include "forms/field_props.hpp"
#include "sign/dialog_sign.hpp"
#include "sign/dialog_signature.hpp"
#include "core/files.hpp"

namespace qw::ui {

namespace {

// app.dialog holds a single dialog, so opening one replaces whichever was open.
void open_dialog(App& app, Dialog dialog) { app.dialog = dialog; }

// The selection as page-space quadrilaterals on its page, clearing it; none without one.
std::optional<PageQuads> take_selection(App& app) {
    // Both a view and a document are needed. The selection is cleared only when it produced
    // quadrilaterals, so a second call straight after a successful one returns none.
    DocView* tab = app.active_view();
    const engine::OpenDocument* doc = app.active_document();
    if (!tab || !doc) return std::nullopt;
    auto selection = tab->selection_rects(doc->pages());
    if (selection) tab->text_selection.reset();
    return selection;
}

void mark_selected_text(App& app, CommentTool tool) {
    // This test has to come before take_selection, which clears the selection. A tool without a
    // markup style, such as one placed by clicking, thus leaves the selected text selected.
    if (!commands::markup_style(tool)) return;
    if (auto selection = take_selection(app)) canvas::add_text_markup(app, tool, *selection);
}

// Choosing a markup tool while text is selected marks that text at once, and the tool stays chosen
// for further use. The comments panel opens only when no side panel is open, so another panel
// isn't pushed aside. `kind` is cast to CommentTool, so it must be a value that comment_tool
// returned.
void choose_comment_tool(App& app, std::uint8_t kind) {
    commands::choose_tool(app, Mode{Mode::Kind::Comment, kind, 0});
    if (!app.shell.side_panel) app.shell.side_panel = SidePanel::Comments;
    mark_selected_text(app, static_cast<CommentTool>(kind));
}

// Adds no field itself. The mode carries the kind until the user clicks or drags on the page, and
// the same number picks the name in the message.
void choose_field_tool(App& app, std::uint8_t kind) {
    app.mode = Mode{Mode::Kind::FormField, kind, 0};
    app.shell.tools_page = ToolsPage{"form"};
    app.post(fmt::format("Click on the page to add a {}, or drag to set its size", commands::form_field_name(kind)));
}

void choose_fill_tool(App& app, std::string_view id, std::uint8_t kind) {
    app.mode = Mode{Mode::Kind::FillSign, kind, 0};
    const bool initials = id == "sign.fill.initials";
    // The pad opens only when the wanted mark isn't stored yet, and signature and initials are
    // checked separately: with a stored signature but no initials, "sign.fill.initials" still
    // opens the pad, told by the flag to take initials. Other fill tools never open it. The mode
    // is set beforehand in every case.
    if ((id == "sign.fill.signature" && !app.settings.signature) || (initials && !app.settings.initials)) {
        sign_ui::open_signature_pad(app, initials);
    }
}

void redact_mark(App& app) {
    app.mode = Mode{Mode::Kind::Redact, 0, 0};
    app.shell.tools_page = ToolsPage{"redact"};
    // Selected text is marked straight away; the redaction mode stays on either way, so more areas
    // can be marked.
    if (auto selection = take_selection(app)) dialogs::mark_quads_for_redaction(app, *selection);
}

// The settings outlive the dialog, so `replace` is written on every opening. Otherwise a plain
// "edit.watermark" after "edit.watermark.update" would still be in update mode.
void open_marks(App& app, MarksKind kind, bool update) {
    marks_ui::marks_settings(app).replace = update;
    open_dialog(app, Dialog::marks(kind));
}

void hide_comments(App& app) {
    DocView* tab = app.active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = app.session.find(tab->doc);
    // A toggle: the new value is the opposite of the document's current one, and true when the
    // document isn't found. Pages are invalidated only if the session reports true.
    const bool hidden = doc ? !doc->render_options().comments_hidden : true;
    if (app.session.set_comments_hidden(tab->doc, hidden)) tab->invalidate_pages();
}

// The order is set for the whole document by listing every page index, so 3 pages give 0, 1, 2.
// Without an active document the list stays empty.
void tab_order(App& app, forms::TabOrder order) {
    engine::PageList pages;
    if (const engine::OpenDocument* doc = app.active_document())
        for (std::uint64_t p = 0; p < doc->pages().size(); ++p) pages.push_back(p);
    app.apply_edit(engine::SetTabOrder{std::move(pages), order});
}

// One command id and its action. `run` is a plain function pointer, which lets the table be
// constexpr but means its lambdas can't capture anything; whatever they need has to come from the
// App.
struct ToolEntry {
    std::string_view id;
    void (*run)(App&);
};

// Commands left without an effect wait for the operations of later work: detecting form fields,
// field properties, links from web addresses, the reduced copy, batch text recognition, the
// accessibility run and report, and the alternate-text and remove-hidden dialogs' preparation.
constexpr auto kToolBranches = std::to_array<ToolEntry>({
    // Comments.
    {"comment.list", [](App& a) { a.shell.side_panel = SidePanel::Comments; }},
    {"comment.flatten", [](App& a) { a.apply_edit(engine::Flatten{true, false}); }},
    {"comment.import", [](App& a) { forms_ui::import_data(a); }},
    {"comment.export", [](App& a) { forms_ui::export_data(a, true, false); }},
    {"comment.stamp", [](App& a) { a.shell.tools_page = ToolsPage{"stamp"}; }},
    {"comment.hide_all", hide_comments},
    {"comment.summarize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::SummarizeComments}); }},
    // Forms.
    {"form.fields", [](App& a) { a.shell.side_panel = SidePanel::Fields; }},
    {"form.clear", [](App& a) { a.apply_edit(engine::ClearForm{}); }},
    {"form.import_data", [](App& a) { forms_ui::import_data(a); }},
    {"form.export_data", [](App& a) { forms_ui::export_data(a, false, true); }},
    {"form.merge_data", [](App& a) { forms_ui::merge_data_files(a); }},
    {"form.detect", [](App& a) { js_ui::detect_form_fields(a); }},
    {"form.flatten", [](App& a) { a.apply_edit(engine::Flatten{false, true}); }},
    {"form.prepare",
     [](App& a) {
         a.shell.tools_page = ToolsPage{"form"};
         a.shell.side_panel = SidePanel::Fields;
         const engine::OpenDocument* doc = a.active_document();
         // Detection starts only when the document has an edit state and its field list is present
         // and empty. A missing list doesn't count as empty, and a document that already has
         // fields just gets the tools page and the panel.
         if (doc && doc->edit_state() && doc->fields() && doc->fields()->empty()) js_ui::detect_form_fields(a);
     }},
    {"form.tab_order.row", [](App& a) { tab_order(a, forms::TabOrder::Rows); }},
    {"form.tab_order.column", [](App& a) { tab_order(a, forms::TabOrder::Columns); }},
    {"form.tab_order.structure", [](App& a) { tab_order(a, forms::TabOrder::Structure); }},
    {"form.field.properties",
     [](App& a) {
         if (const DocView* tab = a.active_view(); tab && tab->selected_field) {
             // Copied, so the name and widget stay valid even if opening the properties changes
             // the view's selection.
             const FieldRef field = *tab->selected_field;
             forms_ui::open_field_properties(a, field.name, field.widget);
         }
     }},
    // Digital signatures.
    {"sign.digital",
     [](App& a) {
         a.mode = Mode{Mode::Kind::Sign, 0, 0};
         a.post("Drag to draw the area where the signature should appear.");
     }},
    {"sign.certify",
     [](App& a) {
         // The second Mode value tells certifying (1) from plain signing (0); the prompt is the
         // same for both.
         a.mode = Mode{Mode::Kind::Sign, 1, 0};
         a.post("Drag to draw the area where the signature should appear.");
     }},
    {"sign.certify_invisible",
     [](App& a) {
         // An invisible signature has no area to draw, so this skips the drawing mode and opens
         // the dialog directly, for the current page or page 0 without a view. The `true` asks for
         // certification; signing a field from the signatures panel passes false there.
         const DocView* tab = a.active_view();
         sign_ui::open_sign_dialog(a, tab ? tab->current_page : 0, InvisibleSignature{}, std::nullopt, true, 2);
     }},
    {"sign.validate",
     [](App& a) {
         // Validation is asked for by handing the session its own trust list again, unchanged, or
         // an empty one if it has none. The list is copied first because the session still holds
         // the original while the setter takes over the new one.
         std::vector<sign::Certificate> trusted = a.session.trust() ? *a.session.trust() : std::vector<sign::Certificate>{};
         a.session.set_trusted_certificates(std::move(trusted));
         a.shell.side_panel = SidePanel::Signatures;
     }},
    {"sign.panel", [](App& a) { a.shell.side_panel = SidePanel::Signatures; }},
    // Redaction.
    {"redact.mark", redact_mark},
    {"redact.search",
     [](App& a) {
         // Without this reset the dialog would open showing the count of an earlier search.
         redact_ui::redact_search_settings(a).last_count.reset();
         open_dialog(a, Dialog{Dialog::Kind::RedactSearch});
     }},
    {"redact.properties", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::RedactProps}); }},
    {"redact.apply",
     [](App& a) {
         const engine::OpenDocument* doc = a.active_document();
         // The dialog opens only when there is at least one mark; having no document ends in the
         // same message as having no marks.
         if (doc && doc->redaction_mark_count() > 0)
             open_dialog(a, Dialog{Dialog::Kind::RedactApply});
         else
             a.post("There are no redaction marks to apply");
     }},
    {"redact.clear", [](App& a) { a.apply_edit(engine::RemoveRedactionMarks{}); }},
    {"protect.remove_hidden", [](App& a) { tools::open_remove_hidden(a); }},
    {"redact.sanitize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Sanitize}); }},
    // Content editing.
    {"edit.text",
     [](App& a) {
         a.mode = Mode{Mode::Kind::AddText, 0, 0};
         a.shell.tools_page = ToolsPage{"edit"};
     }},
    {"edit.edit_text",
     [](App& a) {
         a.mode = Mode{Mode::Kind::EditText, 0, 0};
         a.shell.tools_page = ToolsPage{"edit"};
         a.post("Click text or an image to edit it");
     }},
    {"edit.link",
     [](App& a) {
         a.mode = Mode{Mode::Kind::Link, 0, 0};
         a.post("Drag a rectangle to create a link; double-click a link to edit it");
     }},
    {"edit.remove_links", [](App& a) { a.apply_edit(engine::RemoveAllLinks{}); }},
    {"edit.image", [](App& a) { content_ui::add_image_from_file(a); }},
    {"edit.bates",
     [](App& a) {
         // Bates numbering uses the header-and-footer dialog. The number is put into the shared
         // settings before the dialog opens, and `replace` is cleared because an earlier update
         // command may have left it set.
         marks_ui::marks_settings(a).replace = false;
         prepare_bates(marks_ui::marks_settings(a).header_footer.texts, marks_ui::marks_settings(a).focused_box);
         open_dialog(a, Dialog::marks(MarksKind::HeaderFooter));
     }},
    {"edit.header_footer", [](App& a) { open_marks(a, MarksKind::HeaderFooter, false); }},
    {"edit.header_footer.update", [](App& a) { open_marks(a, MarksKind::HeaderFooter, true); }},
    {"edit.watermark", [](App& a) { open_marks(a, MarksKind::Watermark, false); }},
    {"edit.watermark.update", [](App& a) { open_marks(a, MarksKind::Watermark, true); }},
    {"edit.background", [](App& a) { open_marks(a, MarksKind::Background, false); }},
    {"edit.background.update", [](App& a) { open_marks(a, MarksKind::Background, true); }},
    {"edit.header_footer.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{0}); }},
    {"edit.watermark.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{1}); }},
    {"edit.background.remove", [](App& a) { a.apply_edit(engine::RemoveStamps{2}); }},
    // Output, checks and tools.
    {"export.image", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::Image)); }},
    {"export.text", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::Text)); }},
    {"export.all_images", [](App& a) { open_dialog(a, Dialog::exporting(ExportKind::AllImages)); }},
    {"export.docx", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Docx); }},
    {"export.html", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Html); }},
    {"export.rtf", [](App& a) { export_ui::export_office(a, engine::OfficeFormat::Rtf); }},
    {"optimize.advanced", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Optimize}); }},
    {"standards.pdfa", [](App& a) { tools::open_pdfa(a); }},
    {"actions.wizard", [](App& a) { actions_ui::open_wizard(a, std::nullopt); }},
    {"actions.distribution", [](App& a) { actions_ui::open_wizard(a, "Prepare for Distribution"); }},
    {"actions.optimize_scans", [](App& a) { actions_ui::open_wizard(a, "Optimize Scanned Documents"); }},
    {"doc.compare", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::CompareFiles}); }},
    {"app.preferences", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::Preferences}); }},
    {"tools.js_console", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::JsConsole}); }},
    {"tools.document_js", [](App& a) { js_ui::open_document_scripts(a); }},
    {"ocr.recognize", [](App& a) { open_dialog(a, Dialog{Dialog::Kind::RecognizeText}); }},
    {"ocr.recognize_batch", [](App& a) { files::choose_pdf_files(a, FilePurpose::RecognizeBatch, true); }},
    {"a11y.check", [](App& a) { a11y_ui::start_check(a); }},
    {"a11y.reading_options", [](App& a) { open_dialog(a, Dialog::properties(PropertiesTab::Advanced)); }},
    {"a11y.alt_text", [](App& a) { a11y_ui::open_alt_text_dialog(a); }},
});

}  // namespace

namespace commands {

// The comment, form field and fill vocabularies are asked first, and the table only for ids that
// none of them knows, so a table entry whose id is also a tool name would never run. True means
// that the id was recognised, not that the command changed anything: "redact.apply" without marks
// only posts a message and still returns true.
bool run_tool_command(App& app, std::string_view id) {
    if (const std::uint8_t k = comment_tool(id); k != kNoTool) {
        choose_comment_tool(app, k);
        return true;
    }
    if (const std::uint8_t k = form_field_kind(id); k != kNoTool) {
        choose_field_tool(app, k);
        return true;
    }
    // This lookup returns an optional and not kNoTool. The id is passed along with the kind,
    // because the id decides whether the signature pad is needed.
    if (const auto k = fill_tool(id)) {
        choose_fill_tool(app, id, *k);
        return true;
    }
    // A linear search comparing the id member; the first match wins, so a duplicate id further
    // down would never be reached.
    const auto it = std::ranges::find(kToolBranches, id, &ToolEntry::id);
    if (it == kToolBranches.end()) return false;
    it->run(app);
    return true;
}

}  // namespace commands

void prepare_bates(std::array<std::string, 6>& texts, std::uint8_t& selected) {
    // Only the opening "<<Bates" is looked for, so a number with any other settings counts too:
    // "Page <<Bates Number#4#10##>>" in texts[2] leaves all six texts alone. When none holds one,
    // texts[5] is overwritten, not appended to. Since the settings persist, running the command
    // again finds the earlier number and keeps it.
    if (std::ranges::none_of(texts, [](const std::string& t) { return t.find("<<Bates") != std::string::npos; }))
        texts[5] = "<<Bates Number#6#1##>>";
    selected = 5;
}

}  // namespace qw::ui
