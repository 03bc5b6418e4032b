/*
 * Carries out the tools that mark, apply and clear redactions and that list or remove hidden
 * information. A handler finds the document through the server, checks its arguments, builds an
 * engine edit and hands it to server.apply_edit, so bad input is reported before anything changes.
 * Marking, applying and removing then look the document up again and add counts to the edit's
 * summary. Those counts compare the state before the edit with the state after it, so the first
 * reading has to come before apply_edit. Errors from the helpers are passed up unchanged.
 */
#include "redaction/redact_tools.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "quirewell/automation/arguments.hpp"
#include "page_text.hpp"
#include "quirewell/cos/unicode.hpp"
#include "quirewell/engine/redaction_marks.hpp"
#include "quirewell/redact/patterns.hpp"
#include "quirewell/redact/sanitize.hpp"
#include "quirewell/engine/checks.hpp"

namespace qw::automation::redact {

namespace {

namespace lib = ::qw::redact;

// Turns find or pattern into the places to mark on the given zero-based pages. When find is
// present pattern is not looked at, which is fine because redact_mark has already refused a call
// that gives both.
Result<std::vector<engine::RedactionTarget>> text_targets(Server& server, engine::DocId id, const json& args,
                                                         const std::vector<std::size_t>& pages) {
    auto find = opt_str(args, "find");
    if (!find) return std::unexpected(std::move(find.error()));
    engine::RedactionSearch search;
    if (*find) {
        // The outer star opens the Result and the inner one the optional. Assigning a string makes
        // this a text search, while assigning a pattern kind below makes it a pattern search.
        search = std::string(**find);
    } else {
        auto pattern = opt_str(args, "pattern");
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        const auto kind = lib::patterns::kind_from_name(pattern->value_or(""));
        if (!kind)
            return std::unexpected(
                ToolError::invalid(fmt::format("unknown pattern {}", cos::quoted(pattern->value_or("")))));
        search = *kind;
    }
    auto found = engine::find_redaction_targets(server.session, id, pages, search);
    if (!found) return std::unexpected(ToolError::from_engine(found.error()));
    std::vector<engine::RedactionTarget> out = std::move(*found);
    // No match is a failure rather than an empty list, so redact_mark does not go on to apply an
    // edit that marks nothing.
    if (out.empty()) return std::unexpected(ToolError::failed("nothing matched, so nothing was marked"));
    return out;
}

// Translates the category keys in the order given and keeps repeated ones. The first unknown key
// ends the whole call, so a list with one misspelt key removes nothing.
Result<std::vector<engine::HiddenCategory>> category_list(const json& args) {
    auto keys = arg_str_list(args, "categories");
    if (!keys) return std::unexpected(std::move(keys.error()));
    std::vector<engine::HiddenCategory> out;
    for (const std::string& key : *keys) {
        const auto category = lib::category_from_key(key);
        if (!category)
            return std::unexpected(
                ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", cos::quoted(key))));
        out.push_back(*category);
    }
    // An empty list is refused instead of being read as "all". Only leaving the argument out leads
    // to the full sanitize in doc_remove_hidden.
    if (out.empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    return out;
}

// Adds up the counts over the categories, so 3 comments and 2 links give 5. It takes a new
// inventory at each call, which lets doc_remove_hidden compare the document before and after its
// edit.
std::uint64_t inventory_total(const engine::OpenDocument& document) {
    std::uint64_t total = 0;
    for (const lib::HiddenItem& item : engine::hidden_information(document)) total += item.count;
    return total;
}

}  // namespace

// Checks all the shared options first, then gathers targets in one of three ways, and applies them
// as a single edit. Any failure up to apply_edit leaves the document as it was.
Result<json> redact_mark(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const engine::DocId id = (*doc)->id();

    std::vector<std::size_t> pages;
    // Page indices are zero-based from here on. Without pages, a three-page document gives 0, 1,
    // 2. The list is used by find, pattern and whole_pages, while rect takes its page from the
    // page argument.
    if (find_arg(args, "pages")) {
        auto listed = server.pages_arg(args);
        if (!listed) return std::unexpected(std::move(listed.error()));
        pages = std::move(*listed);
    } else {
        pages.resize((*doc)->pages().size());
        std::iota(pages.begin(), pages.end(), std::size_t{0});
    }

    auto overlay = opt_text(args, "overlay");
    if (!overlay) return std::unexpected(std::move(overlay.error()));
    auto author = opt_text(args, "author");
    if (!author) return std::unexpected(std::move(author.error()));
    auto fill = opt_colour(args, "fill");
    if (!fill) return std::unexpected(std::move(fill.error()));
    auto whole_pages = opt_bool(args, "whole_pages");
    if (!whole_pages) return std::unexpected(std::move(whole_pages.error()));

    const bool by_rect = find_arg(args, "rect") != nullptr;
    const bool by_text = find_arg(args, "find") != nullptr || find_arg(args, "pattern") != nullptr;
    const bool by_pages = whole_pages->value_or(false);
    // Counts the ways of marking that were asked for. With rect and find the sum is 2 and the call
    // is refused, and with none it is 0. A whole_pages of false adds nothing, so it may stand
    // beside find.
    const int kinds = int(by_rect) + int(find_arg(args, "find") != nullptr) +
                      int(find_arg(args, "pattern") != nullptr) + int(by_pages);
    if (kinds != 1)
        return std::unexpected(
            ToolError::invalid("pass exactly one of rect (with page), find, pattern or whole_pages: true"));

    std::vector<engine::RedactionTarget> targets;
    if (by_rect) {
        auto page = server.page_arg(args);
        if (!page) return std::unexpected(std::move(page.error()));
        const std::vector<double> numbers = number_list(*find_arg(args, "rect"));
        // The four numbers are read by index just below, so any other count must stop here.
        if (numbers.size() != 4) return std::unexpected(rect_error());
        auto current = server.document(args);
        if (!current) return std::unexpected(std::move(current.error()));
        const render::Rect rect{static_cast<float>(numbers[0]), static_cast<float>(numbers[1]),
                                static_cast<float>(numbers[2]), static_cast<float>(numbers[3])};
        targets.push_back(engine::displayed_rect_target(**current, *page, rect));
    } else if (by_pages) {
        for (std::size_t page : pages) targets.push_back(engine::whole_page_target(**doc, page));
    } else if (by_text) {
        auto found = text_targets(server, id, args, pages);
        if (!found) return std::unexpected(std::move(found.error()));
        targets = std::move(*found);
    }

    // Gathered before targets is moved into the edit, after which the vector can no longer be
    // relied on. The set sorts the pages and drops repeats: three matches on index 1 and one on
    // index 0 give marked 4 and pages_marked [1, 2].
    std::set<std::size_t> marked_pages;
    for (const engine::RedactionTarget& target : targets) marked_pages.insert(target.page + 1);
    const std::size_t marked = targets.size();
    engine::RedactionMarkStyle style;
    // A missing overlay becomes an empty text, whereas a missing author is handed on as absent.
    style.overlay_text = overlay->value_or("");
    style.fill = *fill;
    style.author = *author;
    engine::EditOp edit = engine::mark_for_redaction(std::move(targets), style);
    auto summary = server.apply_edit(args, std::move(edit));
    if (!summary) return summary;

    // Looked up again so that marks_pending is counted after the edit. It includes marks that were
    // there before this call, so it can be larger than marked.
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    (*summary)["marked"] = marked;
    (*summary)["pages_marked"] = json(std::vector<std::size_t>(marked_pages.begin(), marked_pages.end()));
    (*summary)["marks_pending"] = (*after)->redaction_mark_count();
    return summary;
}

// Applies the marks on the listed pages, or all of them, and reports what was removed and what is
// left.
Result<json> redact_apply(Server& server, const json& args) {
    auto listed = opt_int_list(args, "pages");
    if (!listed) return std::unexpected(std::move(listed.error()));
    std::optional<engine::PageList> pages;
    // This first reading only tells whether pages was given and is a list of integers. The indices
    // themselves come from pages_arg, and without the argument the optional stays empty, meaning
    // all marks.
    if (*listed) {
        auto indices = server.pages_arg(args);
        if (!indices) return std::unexpected(std::move(indices.error()));
        pages = std::move(*indices);
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::size_t before = (*doc)->redaction_mark_count();
    // The count covers the whole document and not just the listed pages.
    if (before == 0)
        return std::unexpected(ToolError::failed("there are no redaction marks to apply (see redact_mark)"));
    // Read before the edit, because structure_tree_removed is true only if a tree was there before
    // and is gone afterwards.
    const bool tagged = engine::has_structure_tree(**doc);

    // Shared with the edit, which is moved away into apply_edit. Keeping a second owner here lets
    // the glyph counts and notes be read once the edit is done.
    auto report = std::make_shared<lib::ApplyReport>();
    auto summary = server.apply_edit(args, engine::ApplyRedactions{std::move(pages), report});
    if (!summary) return summary;
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    // With 5 marks before and 2 pending, applied is 3. The comparison guards the unsigned
    // subtraction, which would wrap to a huge number if the pending count were ever the larger.
    const std::size_t pending = (*after)->redaction_mark_count();
    (*summary)["applied"] = before >= pending ? before - pending : 0;
    (*summary)["marks_pending"] = pending;
    (*summary)["structure_tree_removed"] = tagged && !engine::has_structure_tree(**after);
    (*summary)["glyphs_removed"] = report->glyphs_removed;
    (*summary)["glyphs_partly_outside"] = report->glyphs_partly_outside;
    // The two notes are optional keys: they appear in the result only when the report gives rise
    // to them.
    if (auto note = lib::partly_outside_note(*report)) (*summary)["partly_outside"] = std::move(*note);
    if (auto note = lib::elsewhere_note(*report)) (*summary)["still_elsewhere"] = std::move(*note);
    return summary;
}

// Having no marks is an error here, so a successful call means there was something to clear. The
// edit's own summary is returned with nothing added.
Result<json> redact_clear(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    if ((*doc)->redaction_mark_count() == 0) return std::unexpected(ToolError::failed("there are no redaction marks"));
    return server.apply_edit(args, engine::RemoveRedactionMarks{});
}

// Lists the inventory as it stands and makes no edit. The total is the sum of the counts in the
// list.
Result<json> doc_hidden_info(Server& server, const json& args) {
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    json categories = json::array();
    for (const lib::HiddenItem& item : engine::hidden_information(**doc))
        categories.push_back({{"category", lib::category_key(item.category)},
                              {"count", item.count},
                              {"label", lib::category_label(item.category)}});
    return json{{"categories", std::move(categories)}, {"total", inventory_total(**doc)}};
}

// Picks the edit from the arguments, measures the inventory, applies the edit and measures again.
Result<json> doc_remove_hidden(Server& server, const json& args) {
    // Held in an optional because the two branches build different edits and neither is a default.
    // One branch always fills it, so it can be opened below.
    std::optional<engine::EditOp> edit;
    if (find_arg(args, "categories")) {
        auto categories = category_list(args);
        if (!categories) return std::unexpected(std::move(categories.error()));
        edit.emplace(engine::RemoveHiddenInformation{std::move(*categories)});
    } else {
        edit.emplace(engine::Sanitize{});
    }
    auto doc = server.document(args);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const std::uint64_t before = inventory_total(**doc);

    auto summary = server.apply_edit(args, std::move(*edit));
    if (!summary) return summary;
    auto after = server.document(args);
    if (!after) return std::unexpected(std::move(after.error()));
    // When the document no longer has an edit state, the whole earlier total counts as removed.
    // Otherwise the difference is used: 12 before and 4 now give 8, and a total that grew gives 0
    // instead of wrapping.
    const std::uint64_t now = inventory_total(**after);
    (*summary)["removed"] = !(*after)->edit_state() ? before : (before > now ? before - now : 0);
    return summary;
}

}  // namespace qw::automation::redact
