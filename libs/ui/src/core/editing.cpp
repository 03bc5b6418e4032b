// Edits, undo and redo, revert, saving, the page clipboard and the close requests, all through
// the engine session.
#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "quirewell/engine/files.hpp"
#include "core/app.hpp"
#include "core/files.hpp"
#include "core/recovery.hpp"

namespace qw::ui {

namespace {

// Carries edits, saves and closes from the tabs to the engine session and brings the tabs back in
// line afterwards. Page cuts, pastes and pending edits all run through apply_edit, which applies
// the change first and only then refreshes the view and its selection. Documents are looked up
// again by id after the session changes, because tab indexes and document pointers may not hold.
// Closing takes two steps: a request records a prompt in files.close_prompt, and close_tab_request
// later acts on the answer.
bool dirty(const App& app, std::size_t tab) {
    const engine::OpenDocument* d = app.session.find(app.tabs[tab].doc);
    return d && d->dirty();
}

// Goes by tab order, so a run of close prompts works from left to right.
std::optional<std::size_t> first_dirty(const App& app) {
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
        if (dirty(app, i)) return i;
    return std::nullopt;
}

// Found by id because a tab's index shifts when another one closes.
std::optional<std::size_t> tab_of(const App& app, engine::DocId doc) {
    for (std::size_t i = 0; i < app.tabs.size(); ++i)
        if (app.tabs[i].doc == doc) return i;
    return std::nullopt;
}

// The page a comment edit touches, when the edit changes nothing but one page's comments.
std::optional<std::uint64_t> comment_page(const engine::EditOp& edit) {
    return std::visit(
        [](const auto& e) -> std::optional<std::uint64_t> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, engine::AddComment>) {
                // Decided at compile time: a comment type without a page member gives nothing, and
                // apply_edit then reloads the whole layout.
                if constexpr (requires { e.comment.page; }) return e.comment.page;
                return std::nullopt;
            } else if constexpr (std::is_same_v<T, engine::DeleteComment> || std::is_same_v<T, engine::EditComment> ||
                                 std::is_same_v<T, engine::Reply> || std::is_same_v<T, engine::SetReviewState> ||
                                 std::is_same_v<T, engine::MoveComment> || std::is_same_v<T, engine::ResizeComment> ||
                                 std::is_same_v<T, engine::SetCommentStyle> ||
                                 std::is_same_v<T, engine::SetCommentDetails>) {
                return e.page;
            } else {
                // Other edits may change the pages themselves, so they name no single page.
                return std::nullopt;
            }
        },
        edit.value);
}

std::string count_of_pages(std::size_t n) { return n == 1 ? "1 page" : fmt::format("{} pages", n); }

}  // namespace

std::string proposed_pdf_name(std::string_view name) {
    std::string last = proposed_file_name(name, "Untitled.pdf");
    std::string lower = last;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only a lowered copy is tested: "Scan.PDF" stays as it is, while "Scan" becomes "Scan.pdf".
    return lower.ends_with(".pdf") ? last : last + ".pdf";
}

bool App::apply_edit(engine::EditOp edit) {
    DocView* tab = active_view();
    if (!tab) return false;
    // What the steps after the edit need is read from it now, because it is moved into the session
    // below.
    const engine::DocId id = tab->doc;
    const std::string label = edit.label();
    const std::optional<std::uint64_t> page = comment_page(edit);
    const bool deletes = std::holds_alternative<engine::DeletePages>(edit.value);
    std::optional<std::pair<std::size_t, std::uint64_t>> moved;  // distinct pages, target
    if (const auto* m = std::get_if<engine::MovePages>(&edit.value)) {
        // Pages may be named twice: 4, 2, 4 count as two moved pages.
        std::vector<std::uint64_t> distinct = m->pages;
        std::ranges::sort(distinct);
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        moved = {distinct.size(), m->to};
    }
    std::optional<std::uint64_t> blank;
    if (const auto* b = std::get_if<engine::InsertBlankPage>(&edit.value)) blank = b->position;
    const bool comment_deleted = std::holds_alternative<engine::DeleteComment>(edit.value);
    const bool added_comment = std::holds_alternative<engine::AddComment>(edit.value);

    // On failure the tab's view and selection stay as they were.
    if (auto applied = session.apply(id, std::move(edit)); !applied) {
        post(fmt::format("{} failed: {}", label, engine::to_string(applied.error())));
        return false;
    }
    const engine::OpenDocument* doc = session.find(id);
    // The edit did go through, so this is still success, though there is nothing to refresh from.
    if (!doc) return true;
    // A comment leaves the page sizes alone, so one page is redrawn; anything else rebuilds the
    // layout from the new page list.
    if (page)
        tab->invalidate_page(*page);
    else
        tab->reload_layout(doc->pages());

    const std::uint64_t n = doc->pages().size();
    // The selected numbers would now point at other pages or past the end.
    if (deletes) tab->selected_pages.clear();
    if (moved && moved->first > 0 && moved->first <= n) {
        // n here is the count after the move, which keeps the page count.
        const std::uint64_t start = std::min<std::uint64_t>(moved->second, n - moved->first);
        std::vector<std::uint64_t> chosen;
        for (std::uint64_t i = 0; i < moved->first; ++i) chosen.push_back(start + i);
        tab->select_pages(chosen);
    }
    if (blank && n > 0) {
        // n already counts the blank page, so a position past the end selects the last page: 9 in
        // a document now 6 long gives 5.
        const std::uint64_t chosen = std::min(*blank, n - 1);
        tab->select_pages(std::span(&chosen, 1));
    }
    // The selection is a page and an index, which after the deletion could name a different
    // comment.
    if (comment_deleted) tab->selected_comment.reset();
    if (page && added_comment) {
        // The new comment is the page's last top-level annotation.
        std::optional<std::uint64_t> newest;
        // Replies are skipped and the highest index on the page wins.
        for (const render::AnnotationInfo& a : doc->report().annotations)
            if (a.page == *page && !a.in_reply_to && (!newest || a.index > *newest)) newest = a.index;
        if (newest) {
            tab->selected_comment = CommentRef{*page, static_cast<std::size_t>(*newest)};
            tab->scroll_to_comment = true;
        }
    }
    // Form-script output is shown at the end of the frame (js_ui::show_script_output).
    return true;
}

void App::undo_or_redo(bool undo) {
    DocView* tab = active_view();
    if (!tab) return;
    auto done = undo ? session.undo(tab->doc) : session.redo(tab->doc);
    if (!done) {
        post(engine::to_string(done.error()));
        return;
    }
    // The step undone may have been of any kind, so the whole layout is reloaded, not a single
    // page.
    if (const engine::OpenDocument* doc = session.find(tab->doc)) tab->reload_layout(doc->pages());
    // The comment it names may be gone or have another index now.
    tab->selected_comment.reset();
    post(fmt::format("{} {}", undo ? "Undid" : "Redid", *done));
}

void App::revert_active() {
    DocView* tab = active_view();
    if (!tab) return;
    if (auto reverted = session.revert(tab->doc); !reverted) {
        post(engine::to_string(reverted.error()));
        return;
    }
    // Pages added or removed since the last save may be different again.
    if (const engine::OpenDocument* doc = session.find(tab->doc)) tab->reload_layout(doc->pages());
    post("Reverted to the last saved version");
}

bool App::save_tab(std::size_t index, bool always_ask) {
    if (index >= tabs.size()) return false;
    const engine::OpenDocument* doc = session.find(tabs[index].doc);
    if (!doc) return false;
    // Text still in a field's editor is part of what the person saves.
    if (tabs[index].field_editor) {
        // If the field refuses its text, the save stops, or the file would lack what is on screen.
        if (!commit_field_editor(index)) return false;
        // Committing the text may change the document, so the earlier pointer isn't used any
        // further.
        doc = session.find(tabs[index].doc);
        if (!doc) return false;
    }
    const engine::DocId id = doc->id();
    const std::string name = doc->name();
    const std::optional<std::string> path = doc->path();

    std::string target;
    // A document without a path, such as a converted one, asks for a name even on a plain save.
    if (path && !always_ask) {
        target = *path;
    } else {
        if (!context) return false;
        FileDialogOptions options;
        options.mode = FileDialogOptions::Mode::Save;
        options.title = "Save as";
        options.file_name = proposed_pdf_name(name);
        options.extensions = {"pdf"};
        options.filter_name = "PDF";
        options.folder = files::document_folder(doc);
        const auto chosen = context->pick_file(options);
        // Cancelling counts as not saved, which makes close_tab_request keep the tab.
        if (!chosen) return false;
        target = *chosen;
    }
    // The engine's save: the file is written only once its bytes load again, and kept as it was
    // when anything fails.
    auto saved = session.save_as(id, target, engine::SaveMode::Incremental);
    if (!saved) {
        const engine::Error& error = saved.error();
        // A file that could not be written is named by the error itself.
        post(error.cause() == engine::Cause::Io
                 ? fmt::format("Couldn't save {}", engine::to_string(error))
                 : fmt::format("Couldn't save {}: {}", name, engine::to_string(error)));
        return false;
    }
    // Only after the write succeeded: until then the recovery data is what remains of the edits.
    recovery::forget(*this, id);
    // Searched by id rather than by the index passed in, which may be out of date by now.
    if (const auto t = tab_of(*this, id))
        if (const engine::OpenDocument* saved = session.find(id)) tabs[*t].reload_layout(saved->pages());
    // What the write could not keep, by name: a signature it removed or invalidated, an object left out.
    const std::vector<std::string> warnings = engine::save_warnings(*saved);
    // The warnings join the success message, since the file has been written either way.
    post(warnings.empty() ? fmt::format("Saved {}", display_name(target))
                          : fmt::format("Saved {}: {}", display_name(target), fmt::join(warnings, "; ")));
    return true;
}

void App::request_close_tab(std::size_t index) {
    if (index >= tabs.size()) return;
    if (dirty(*this, index)) {
        files.close_prompt = ClosePrompt::Tab;
        // The prompt stays open across frames, so it remembers the document and not the index.
        files.close_prompt_doc = tabs[index].doc;
        return;
    }
    close_tab(index);
}

void App::request_close_all() {
    // Runs from the end, so closing a tab doesn't shift those still to be visited.
    for (std::size_t i = tabs.size(); i-- > 0;)
        if (!dirty(*this, i)) close_tab(i);
    // What is left has unsaved edits; close_tab_request goes through it one tab at a time.
    if (first_dirty(*this)) files.close_prompt = ClosePrompt::AllTabs;
}

void App::close_tab_request(int answer) {
    // The prompt is cleared first, so each return below leaves it closed unless it is set again
    // for the next tab.
    const ClosePrompt kind = std::exchange(files.close_prompt, ClosePrompt::None);
    auto quit = [&] {
        // Set before the close is requested, so the request already finds it.
        files.quit_confirmed = true;
        if (context) context->request_close();
    };
    std::optional<std::size_t> tab;
    switch (kind) {
        case ClosePrompt::None: return;
        // The document the prompt named, wherever its tab is now.
        case ClosePrompt::Tab: tab = tab_of(*this, files.close_prompt_doc); break;
        case ClosePrompt::AllTabs:
        case ClosePrompt::Window: tab = first_dirty(*this); break;
    }
    // The named tab has gone or nothing is unsaved any more; only a closing window still has
    // something to do.
    if (!tab) {
        if (kind == ClosePrompt::Window) quit();
        return;
    }
    // An answer of 2 keeps the tab and ends the whole run, 1 saves before closing, and any other
    // closes without saving.
    if (answer == 2) return;
    // A failed or cancelled save stops here with the tab still open.
    if (answer == 1 && !save_tab(*tab, false)) return;
    close_tab(*tab);
    if (kind == ClosePrompt::Tab) return;
    // Asks again for the next unsaved tab: with two of them, the window quits after the second
    // answer.
    if (first_dirty(*this))
        files.close_prompt = kind;
    else if (kind == ClosePrompt::Window)
        quit();
}

void App::copy_pages(bool cut) {
    DocView* tab = active_view();
    if (!tab) return;
    const engine::OpenDocument* doc = session.find(tab->doc);
    if (!doc) return;
    std::vector<std::uint64_t> pages(tab->selected_pages.begin(), tab->selected_pages.end());
    // Without a selection the page in view is taken.
    if (pages.empty()) pages = {tab->current_page};
    // Refused before the clipboard changes, so an earlier copy survives.
    if (cut && pages.size() >= doc->pages().size()) {
        post("A document needs at least one page: copy instead");
        return;
    }
    // The extracted pages, not the file itself: an encrypted file's bytes would not paste.
    auto bytes = engine::extract_pages(session, doc->id(), pages);
    if (!bytes) {
        post(fmt::format("Couldn't copy pages: {}", engine::to_string(bytes.error())));
        return;
    }
    const std::size_t count = pages.size();
    std::vector<std::uint64_t> extracted(count);
    // The clipboard's bytes hold just the copied pages, so numbering starts over: pages 3 and 7
    // become 0 and 1.
    for (std::size_t i = 0; i < count; ++i) extracted[i] = i;
    files.page_clipboard = PageClipboard{doc->name(), std::move(extracted), std::move(*bytes)};
    if (cut) {
        // The clipboard is filled by now, so a failed deletion, which apply_edit reports itself,
        // loses no pages and still leaves them to paste.
        if (!apply_edit(engine::DeletePages{pages})) return;
    }
    post(fmt::format("{} {}", cut ? "Cut" : "Copied", count_of_pages(count)));
}

void App::paste_pages() {
    if (!files.page_clipboard) {
        post("Copy or cut pages first");
        return;
    }
    DocView* tab = active_view();
    if (!tab) return;
    // Pastes after the last selected page, or after the current one: a selection of 2 and 5 gives
    // position 6.
    const std::uint64_t position =
        1 + (tab->selected_pages.empty() ? tab->current_page : *tab->selected_pages.rbegin());
    // Counted before the edit, to select exactly the pasted pages afterwards.
    const std::size_t count = files.page_clipboard->pages.size();
    if (!apply_edit(engine::InsertPages{files.page_clipboard->name, files.page_clipboard->bytes, files.page_clipboard->pages, position}))
        return;
    if (DocView* after = active_view()) {
        std::vector<std::uint64_t> chosen;
        for (std::size_t i = 0; i < count; ++i) chosen.push_back(position + i);
        after->select_pages(chosen);
    }
}

void App::run_pending_request() {
    DocView* tab = active_view();
    if (!tab) return;
    // Emptied before the edit runs, so it is applied once even if it fails.
    if (const std::shared_ptr<engine::EditOp> edit = std::exchange(tab->pending_edit, nullptr)) {
        apply_edit(std::move(*edit));
        // The active view is asked for again after the edit, and a page action waiting in it is
        // still carried out.
        tab = active_view();
        if (!tab) return;
    }
    if (tab->page_action == kNoPageAction) return;
    // Cleared before the action runs, so a later call doesn't repeat it; a number without a case,
    // such as 5, is dropped.
    switch (std::exchange(tab->page_action, kNoPageAction)) {
        case 0: copy_pages(false); break;
        case 1: copy_pages(true); break;
        case 2: files::choose_pdf_files(*this, FilePurpose::InsertPages, false); break;
        case 3: dialog = Dialog{Dialog::Kind::Extract}; break;
        case 4: dialog = Dialog{Dialog::Kind::Split}; break;
        case 6: paste_pages(); break;
        default: break;
    }
}

}  // namespace qw::ui
