// The command dispatcher: every command of the table, by id, under a crash guard.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string_view>

#include <fmt/format.h>

#include "quirewell/engine/commands.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "dialogs/dialog_print.hpp"
#include "dialogs/dialog_rotate.hpp"
#include "dialogs/dialog_number_pages.hpp"
#include "dialogs/dialog_page_boxes.hpp"
#include "tools/a11y_checker.hpp"
#include "shell/shell.hpp"
#include "shell/side_panel_lists.hpp"
#include "widgets/theme.hpp"
#include "app/tool_commands.hpp"
#include "canvas/zoom_snap.hpp"
#include "canvas/canvas_forms.hpp"
#include "dialogs/dialog_protect.hpp"
#include "dialogs/dialog_redact_pages.hpp"
#include "core/release_check.hpp"

namespace qw::ui {

namespace {

using A = engine::Availability;

// What a branch works on: the pages page commands act on (the selection ascending, else the
// current page; empty without a tab).
struct Branch {
    // The reference has to outlive the branch, which holds as execute_command builds it on the
    // stack for a single call.
    App& app;
    // Null when no tab is active, in which case doc is null and pages is empty too. Branches that
    // read the tab test it first.
    DocView* tab = nullptr;
    const engine::OpenDocument* doc = nullptr;
    // Zero-based indices; the dialogs that show page numbers add 1.
    engine::PageList pages;
};

// Chooses the message for a command that command_enabled has refused. It explains the refusal from
// the command's availability and doesn't repeat the decision, so it is meant to be called after
// that test has failed.
std::string_view unavailable_notice(const engine::CommandSpec& c, const App& app, std::optional<engine::DocId> doc) {
    // Undo and redo are answered before the document test, so with no document open they still say
    // there is nothing to undo or redo.
    if (c.availability == A::UndoSteps) return "Nothing to undo";
    if (c.availability == A::RedoSteps) return "Nothing to redo";
    if (!doc) return "Open a document first";
    switch (c.availability) {
        case A::Always:
        case A::Open: return "Open a document first";
        case A::PageChanges:
        case A::ContentChanges:
        case A::Commenting: return "The document's security settings don't allow this change";
        case A::FormClearing: return "This document has no form fields you can fill in";
        case A::Comments: return "This document has no comments to flatten";
        case A::Fields: return "This document has no form fields to flatten";
        case A::RedactMarks: return "There are no redaction marks (mark text, areas or pages first)";
        case A::HeaderFooter: return "This document has no header or footer to change";
        case A::Watermark: return "This document has no watermark to change";
        case A::Background: return "This document has no background to change";
        case A::SecurityChange:
        case A::SecurityRemoval: {
            // Two causes share this branch, so the session is asked again with a command that
            // needs nothing but SecurityChange. If that is refused as well, missing owner rights
            // are the reason; if it is allowed, what is lacking is the protection itself.
            engine::CommandSpec owner;
            owner.availability = A::SecurityChange;
            if (!engine::command_enabled(owner, app.session, doc))
                return "Only the document's owner can change its security (open it with the permissions password)";
            return "This document isn't password-protected";
        }
        // Already answered at the top. They are listed so that the switch names each availability
        // and needs no default, which lets a compiler warn when a new one is added.
        case A::UndoSteps:
        case A::RedoSteps: break;
    }
    return "Open a document first";
}

void rotate(Branch& b, std::int64_t angle) {
    b.app.apply_edit(engine::RotatePages{b.pages, angle});
}

// Adds a blank page after the last page acted on, in that page's size. With pages 2 and 5 selected
// (zero-based), the size comes from page 5 and the new page gets index 6.
void insert_blank(Branch& b) {
    if (!b.tab || !b.doc || b.pages.empty()) return;
    const std::uint64_t p = b.pages.back();
    // The selection is kept in the tab and the pages in the document, so the index is checked
    // before it is used.
    if (p >= b.doc->pages().size()) return;
    const render::Box& box = b.doc->pages()[p].box;
    // The absolute value accepts a box whose corners are given in reverse: from 612 to 0 still
    // makes 612. The lower bound of 1 keeps an empty box from producing a page without width; the
    // height is treated alike.
    const double width = std::max(1.0, std::abs(double(box[2]) - double(box[0])));
    const double height = std::max(1.0, std::abs(double(box[3]) - double(box[1])));
    b.app.apply_edit(engine::InsertBlankPage{p + 1, width, height});
}

void find(Branch& b, bool advanced) {
    if (!b.tab) return;
    // Has to come first, as the advanced branch below writes through tab->find.
    b.tab->open_find();
    if (advanced) {
        b.tab->find->in_side_panel = true;
        b.app.shell.side_panel = SidePanel::Search;
    }
}

// Replaces whatever dialog was set before; there is one dialog at a time and no stack to return
// to.
void open_dialog(Branch& b, Dialog dialog) { b.app.dialog = dialog; }

// Starts the mode afresh with its other two values at zero, so nothing carries over from the mode
// before.
void set_mode(Branch& b, Mode::Kind kind) { b.app.mode = Mode{kind, 0, 0}; }

struct Entry {
    std::string_view id;
    // A plain function pointer, so a branch is a free function or a lambda without captures, and
    // what it needs comes in through Branch.
    void (*run)(Branch&);
};

// The tool commands run from run_tool_command.
constexpr auto kBranches = std::to_array<Entry>({
    // Files and documents.
    {"file.open", [](Branch& b) { files::open_with_chooser(b.app); }},
    {"print.dialog", [](Branch& b) { print_ui::open_print_dialog(b.app); }},
    {"create.file", [](Branch& b) { files::open_with_chooser(b.app); }},
    {"create.blank", [](Branch& b) { files::new_blank_document(b.app); }},
    {"create.clipboard", [](Branch& b) { files::create_from_clipboard(b.app); }},
    {"create.images", [](Branch& b) { files::create_from_images(b.app); }},
    {"page.combine", [](Branch& b) { files::choose_pdf_files(b.app, FilePurpose::Combine, true); }},
    {"optimize.reduce", [](Branch& b) { files::reduce_file_size(b.app); }},
    {"file.save", [](Branch& b) { if (b.tab) b.app.save_tab(*b.app.active_tab, false); }},
    {"file.save_as", [](Branch& b) { if (b.tab) b.app.save_tab(*b.app.active_tab, true); }},
    {"file.close", [](Branch& b) { if (b.tab) b.app.request_close_tab(*b.app.active_tab); }},
    {"file.close_all", [](Branch& b) { b.app.request_close_all(); }},
    {"file.revert", [](Branch& b) { open_dialog(b, Dialog{Dialog::Kind::Revert}); }},
    {"file.properties", [](Branch& b) { open_dialog(b, Dialog::properties(PropertiesTab::Description)); }},
    {"protect.properties", [](Branch& b) { open_dialog(b, Dialog::properties(PropertiesTab::Security)); }},
    {"protect.password",
     [](Branch& b) {
         // Resets the settings before the dialog opens, so what was entered at an earlier opening
         // doesn't show up again.
         dialogs::protect_settings(b.app) = {};
         open_dialog(b, Dialog{Dialog::Kind::Protect});
     }},
    {"protect.remove",
     [](Branch& b) {
         // The notice is posted only if the edit was applied.
         if (b.app.apply_edit(engine::RemoveSecurity{})) b.app.post("Security will be removed when you save");
     }},
    // Pages.
    {"page.copy", [](Branch& b) { b.app.copy_pages(false); }},
    {"page.cut", [](Branch& b) { b.app.copy_pages(true); }},
    {"page.paste", [](Branch& b) { b.app.paste_pages(); }},
    {"page.organize", [](Branch& b) { if (b.tab) b.tab->organize = !b.tab->organize; }},
    {"page.rotate", [](Branch& b) { rotate(b, 90); }},
    {"page.rotate_ccw", [](Branch& b) { rotate(b, -90); }},
    {"page.delete", [](Branch& b) { b.app.apply_edit(engine::DeletePages{b.pages}); }},
    {"page.duplicate", [](Branch& b) { b.app.apply_edit(engine::DuplicatePages{b.pages}); }},
    {"page.insert_blank", insert_blank},
    {"page.rotate_dialog", [](Branch& b) { dialogs::open_rotate_pages(b.app); }},
    {"page.crop",
     [](Branch& b) {
         set_mode(b, Mode::Kind::Crop);
         b.app.post("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
     }},
    {"page.boxes",
     [](Branch& b) {
         // Margins derived afresh: what was typed into a cancelled dialog never comes back.
         pageboxes::page_boxes_settings(b.app).loaded_box.reset();
         open_dialog(b, Dialog{Dialog::Kind::PageBoxes});
     }},
    {"page.insert", [](Branch& b) { files::choose_file_to_insert(b.app); }},
    {"page.replace", [](Branch& b) { files::choose_replacement_file(b.app); }},
    {"redact.pages",
     [](Branch& b) {
         // Proposes the range from the current page to the end, in numbers counted from 1: on
         // index 4 of a 12-page document that is 5 to 12. Without a tab the earlier settings stay.
         if (b.tab) redact_ui::redact_pages_settings(b.app) = {b.tab->current_page + 1, b.doc ? b.doc->pages().size() : 1, true};
         open_dialog(b, Dialog{Dialog::Kind::RedactPages});
     }},
    {"a11y.report", [](Branch& b) { a11y_ui::save_report(b.app); }},
    {"page.extract", [](Branch& b) { open_dialog(b, Dialog{Dialog::Kind::Extract}); }},
    {"page.split", [](Branch& b) { open_dialog(b, Dialog{Dialog::Kind::Split}); }},
    {"page.number",
     [](Branch& b) {
         // Takes the first and last page acted on as the range, so pages between them are included
         // even if not selected: indices 2, 3 and 7 give 3 to 8. With no selection both ends are
         // the current page.
         if (b.tab && !b.pages.empty()) {
             dialogs::number_pages_settings(b.app).from = b.pages.front() + 1;
             dialogs::number_pages_settings(b.app).to = b.pages.back() + 1;
         }
         open_dialog(b, Dialog{Dialog::Kind::NumberPages});
     }},
    // View and editing.
    {"edit.undo", [](Branch& b) { b.app.undo_or_redo(true); }},
    {"edit.redo", [](Branch& b) { b.app.undo_or_redo(false); }},
    {"edit.links_from_urls", [](Branch& b) { files::create_links_from_urls(b.app); }},
    {"edit.find", [](Branch& b) { find(b, false); }},
    {"edit.advanced_search", [](Branch& b) { find(b, true); }},
    {"bookmark.add", [](Branch& b) { editing::bookmark_action(b.app, BookmarkRequest{}); }},
    {"view.palette", [](Branch& b) { b.app.shell.palette_open = !b.app.shell.palette_open; }},
    {"view.fit_visible",
     [](Branch& b) {
         // Also covers the dereference of active_tab in the call below, which needs an active tab.
         if (!b.tab) return;
         // The result holds a message on failure and is empty on success, so a successful fit
         // posts nothing.
         if (auto error = zoom_snap::fit_visible(b.app, *b.app.active_tab))
             b.app.post(fmt::format("Couldn't fit the visible content: {}", *error));
     }},
    {"view.marquee_zoom", [](Branch& b) { set_mode(b, Mode::Kind::MarqueeZoom); }},
    {"edit.snapshot",
     [](Branch& b) {
         set_mode(b, Mode::Kind::Snapshot);
         b.app.post("Drag a rectangle around the area to copy");
     }},
    {"view.full_screen", [](Branch& b) { b.app.shell.full_screen = !b.app.shell.full_screen; }},
    {"view.read_mode",
     [](Branch& b) { b.app.shell.tool_tab = b.app.shell.tool_tab == ToolTab::Read ? ToolTab::AllTools : ToolTab::Read; }},
    {"view.theme",
     [](Branch& b) {
         // Whatever isn't Dark becomes Dark, so two runs of the command end on Light or Dark.
         b.app.settings.theme = b.app.settings.theme == Theme::Dark ? Theme::Light : Theme::Dark;
         // Without a context the choice is kept in the settings and the styling is left alone.
         if (b.app.context) theme::apply(b.app.settings.theme == Theme::Dark);
     }},
    // Help.
    {"help.shortcuts", [](Branch& b) { open_dialog(b, Dialog{Dialog::Kind::Shortcuts}); }},
    {"help.discord", [](Branch& b) { b.app.open_url(link_address("help.discord")); }},
    {"help.app_page", [](Branch& b) { b.app.open_url(link_address("help.app_page")); }},
    {"help.github", [](Branch& b) { b.app.open_url(link_address("help.github")); }},
    {"help.website", [](Branch& b) { b.app.open_url(link_address("help.website")); }},
    {"help.about", [](Branch& b) { open_dialog(b, Dialog{Dialog::Kind::About}); }},
    {"help.check_updates", [](Branch& b) { updates::check_for_updates(b.app); }},
});

}  // namespace

// Looks up the command, checks that it is available, gathers what it works on and runs it. False
// means an unknown id, which posts nothing, or an unavailable command, which posts the reason.
// True means the command was started, even if its branch then found nothing to do.
bool App::execute_command(std::string_view id) {
    const engine::CommandSpec* command = engine::find_command(id);
    if (!command) return false;
    DocView* tab = active_view();
    const std::optional<engine::DocId> doc = tab ? std::optional(tab->doc) : std::nullopt;
    // This gate comes before any branch runs, so the branches don't repeat the check of
    // permissions or undo steps.
    if (!engine::command_enabled(*command, session, doc)) {
        post(std::string(unavailable_notice(*command, *this, doc)));
        return false;
    }
    Branch branch{*this, tab, doc ? session.find(*doc) : nullptr, {}};
    if (tab) {
        // An empty selection falls back to the current page, so with a tab open the page commands
        // have at least one page to work on.
        if (tab->selected_pages.empty())
            branch.pages = {tab->current_page};
        else
            branch.pages.assign(tab->selected_pages.begin(), tab->selected_pages.end());
    }
    // Ids without a row in kBranches go to run_tool_command, so a new command needs a row here or
    // handling there.
    const auto it = std::ranges::find(kBranches, id, &Entry::id);
    if (it != kBranches.end())
        it->run(branch);
    else
        commands::run_tool_command(*this, id);
    return true;
}

// Applies what was typed into the field editor of the given tab, which need not be the one shown.
// No pending edit counts as success; false means that the index or its document is gone, or that
// the edit was refused.
bool App::commit_field_editor(std::size_t index) {
    const engine::OpenDocument* doc = index < tabs.size() ? session.find(tabs[index].doc) : nullptr;
    if (!doc) return false;
    // Held in a local so that the field list outlasts the span handed to the canvas call.
    const engine::SharedFields fields = doc->fields();
    auto edit = canvas::commit_field_editor(
        tabs[index], fields ? std::span<const forms::FormField>(*fields) : std::span<const forms::FormField>{});
    if (!edit) return true;
    // apply_edit isn't told which tab to work on, so the wanted tab is made active for the call
    // and the shown one is put back after it. Without the switch, committing tab 2 while tab 0 is
    // shown would aim the edit at tab 0.
    const std::optional<std::size_t> shown = std::exchange(active_tab, index);
    const bool filled = apply_edit(std::move(*edit));
    active_tab = shown;
    return filled;
}

// Runs the dispatcher and turns an exception into a notice, so a failing command doesn't unwind
// into the caller.
bool App::run_command(std::string_view id) {
    if (!dispatcher) return false;
    // This text stays in place for exceptions not derived from std::exception, which carry no
    // message to read.
    std::string what = "unknown error";
    try {
        return dispatcher(*this, id);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    post(fmt::format("That didn't work: an internal error stopped it ({}). Your documents are unchanged.", what));
    // A command stopped by an exception is reported as true; the notice, not the return value,
    // tells the user of the failure.
    return true;
}

}  // namespace qw::ui
