// Page and bookmark tools: each change is one engine edit.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "organize_common.hpp"
#include "organize/organize_tools.hpp"
#include "page_text.hpp"
#include "quirewell/automation/pages.hpp"
#include "quirewell/automation/paths.hpp"
#include "quirewell/automation/reports.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/engine/files.hpp"
#include "quirewell/engine/select.hpp"

namespace qw::automation {

namespace {

// A 1-based place among a parent's children as a 0-based index; none or null: after the last.
Result<std::uint64_t> bookmark_position(const json& args) {
    // 1 gives index 0 and 3 gives index 2, while 0 and negative numbers count as 1. An absent
    // position becomes the largest 64-bit value, which lies past any real child.
    QW_TRY(position, opt_int(args, "position"));
    if (!position) return std::numeric_limits<std::uint64_t>::max();
    // The maximum is taken before the subtraction, so the smallest integer cannot overflow and the
    // cast never sees a negative number.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(*position, 1) - 1);
}

}  // namespace

// Narrows the listed pages by subset and orientation and rotates what is left in one edit. Both
// filters default to "all", and a page has to pass both.
Result<json> page_rotate(Server& server, const json& args) {
    QW_TRY(degrees, arg_int(args, "degrees"));
    // Negative multiples pass as well, since -90 % 90 is 0 in C++.
    if (degrees % 90 != 0) return std::unexpected(ToolError::invalid("degrees must be a multiple of 90"));
    QW_TRY(doc, server.document(args));
    QW_TRY(listed, organize_detail::pages_or_all(server, args, *doc));
    std::vector<std::size_t> pages = std::move(listed);

    QW_TRY(subset, opt_str(args, "subset"));
    const std::string_view subset_text = subset.value_or("all");
    engine::PageParity parity;
    if (subset_text == "all") parity = engine::PageParity::All;
    else if (subset_text == "even") parity = engine::PageParity::EvenNumbered;
    else if (subset_text == "odd") parity = engine::PageParity::OddNumbered;
    else return std::unexpected(ToolError::invalid(fmt::format("unknown subset {} (all, even, odd)", subset_text)));

    QW_TRY(orientation, opt_str(args, "orientation"));
    const std::string_view orientation_text = orientation.value_or("all");
    engine::PageOrientation wanted;
    if (orientation_text == "all") wanted = engine::PageOrientation::Any;
    else if (orientation_text == "landscape") wanted = engine::PageOrientation::Landscape;
    else if (orientation_text == "portrait") wanted = engine::PageOrientation::Portrait;
    else
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown orientation {} (all, landscape, portrait)", orientation_text)));

    std::vector<engine::PageSize> sizes;
    // Sizes are gathered for the whole document, not just the listed pages, because the entries of
    // pages are indices into the full page order.
    for (const render::PageInfo& page : doc->pages()) sizes.push_back(page.size);
    std::vector<std::uint64_t> kept = engine::select_pages(sizes, pages, parity, wanted);
    // Filters that leave nothing are reported as a failure, so the caller does not take an empty
    // edit for a rotation.
    if (kept.empty()) return std::unexpected(ToolError::failed("no pages match the filters"));
    // Counted before kept is moved into the edit.
    const std::size_t rotated = kept.size();
    QW_TRY(summary, server.apply_edit(args, engine::RotatePages{std::move(kept), degrees}));
    summary["rotated"] = rotated;
    return summary;
}

// Takes the list straight from pages_arg, without the fallback to every page that page_rotate has
// through pages_or_all.
Result<json> page_delete(Server& server, const json& args) {
    QW_TRY(pages, server.pages_arg(args));
    return server.apply_edit(args, engine::DeletePages{std::move(pages)});
}

Result<json> page_duplicate(Server& server, const json& args) {
    QW_TRY(pages, server.pages_arg(args));
    // The edit is moved away into apply_edit, so the list is shared: the engine fills it through
    // the edit's copy of the pointer, and it is read here afterwards. Warnings appear in the
    // result only if something was added.
    auto removed = std::make_shared<std::vector<std::string>>();
    QW_TRY(out, server.apply_edit(args, engine::DuplicatePages{std::move(pages), removed}));
    if (!removed->empty()) out["warnings"] = engine::removed_signature_warnings(*removed);
    return out;
}

Result<json> page_move(Server& server, const json& args) {
    QW_TRY(pages, server.pages_arg(args));
    QW_TRY(to, server.position_arg(args, "to"));
    return server.apply_edit(args, engine::MovePages{std::move(pages), to});
}

Result<json> page_replace(Server& server, const json& args) {
    QW_TRY(pages, server.pages_arg(args));
    QW_TRY(text, arg_str(args, "path"));
    QW_TRY(path, server.resolve_path(text, false));
    QW_TRY(bytes, read_file(server.root, path));
    std::string name = path_text(path.filename());
    QW_TRY(from, opt_int_list(args, "from_pages"));
    std::vector<std::size_t> source;
    if (from) {
        QW_TRY(indices, page_indices(*from));
        source = std::move(indices);
    } else {
        // Without from_pages the new file's pages are used from its start, one for each page
        // replaced. Replacing pages 5 and 6 takes source indices 0 and 1.
        for (std::size_t i = 0; i < pages.size(); ++i) source.push_back(i);
    }
    return server.apply_edit(args, engine::ReplacePages{std::move(pages), std::move(name), std::move(bytes),
                                                        std::move(source)});
}

// Labels a run of pages in one edit, then returns the labels as they read afterwards.
Result<json> page_number(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    const std::size_t count = doc->pages().size();
    QW_TRY(from, arg_int(args, "from"));
    QW_TRY(to, arg_int(args, "to"));
    // Both ends are inclusive. In a document of 10 pages, from 3 to 7 passes and becomes first 2
    // and last 6. These tests also keep the subtractions below from going negative.
    if (from < 1 || from > to || to > static_cast<std::int64_t>(count))
        return std::unexpected(
            ToolError::invalid(fmt::format("from and to must satisfy 1 ≤ from ≤ to ≤ {}", count)));

    QW_TRY(style_text, opt_str(args, "style"));
    const std::string_view style_name = style_text.value_or("decimal");
    static constexpr std::pair<std::string_view, organize::PageLabelStyle> kStyles[] = {
        {"decimal", organize::PageLabelStyle::Decimal},       {"upper-roman", organize::PageLabelStyle::UpperRoman},
        {"lower-roman", organize::PageLabelStyle::LowerRoman}, {"upper-alpha", organize::PageLabelStyle::UpperAlpha},
        {"lower-alpha", organize::PageLabelStyle::LowerAlpha}, {"none", organize::PageLabelStyle::None},
    };
    // Searches the table by its first member, so a style must be spelled exactly as listed. The
    // iterator also gives the matching value when the edit is filled in.
    const auto style = std::ranges::find(kStyles, style_name, &std::pair<std::string_view, organize::PageLabelStyle>::first);
    if (style == std::end(kStyles)) return std::unexpected(ToolError::invalid(fmt::format("unknown style {}", style_name)));

    QW_TRY(prefix, opt_str(args, "prefix"));
    QW_TRY(start, opt_int(args, "start"));
    // Clamped as a 64-bit number first, so that -3 becomes 1 and an oversized start becomes the
    // 32-bit maximum instead of wrapping in the cast.
    const std::int64_t first_number =
        std::clamp<std::int64_t>(start.value_or(1), 1, std::numeric_limits<std::uint32_t>::max());

    engine::NumberPages edit;
    edit.first = static_cast<std::uint64_t>(from - 1);
    edit.last = static_cast<std::uint64_t>(to - 1);
    edit.style = style->second;
    edit.prefix = std::string(prefix.value_or(""));
    edit.start = static_cast<std::uint32_t>(first_number);
    // Saved before the edit so that the document can be looked up afresh for its new labels.
    const engine::DocId id = doc->id();
    QW_TRY(summary, server.apply_edit(args, std::move(edit)));
    json labels = json::array();
    // Lists the label of every page, not only those between from and to. If the document is no
    // longer found, the list stays empty and the call still succeeds.
    if (const engine::OpenDocument* now = server.session.find(id))
        for (const render::PageInfo& page : now->pages()) labels.push_back(page.label);
    summary["labels"] = std::move(labels);
    return summary;
}

// Only reads the outline from the document's report and makes no edit.
Result<json> bookmark_list(Server& server, const json& args) {
    QW_TRY(doc, server.document(args));
    return json{{"bookmarks", bookmark_tree(doc->report().outline, {})}};
}

// Without a parent the path is empty, and without a position the bookmark goes after the last
// child.
Result<json> bookmark_add(Server& server, const json& args) {
    QW_TRY(page, server.page_arg(args));
    QW_TRY(parent, opt_path(args, "parent"));
    QW_TRY(position, bookmark_position(args));
    QW_TRY(title, arg_str(args, "title"));
    engine::AddBookmark edit{parent.value_or(organize::BookmarkPath{}), position, std::string(title), page};
    return server.apply_edit(args, std::move(edit));
}

Result<json> bookmark_rename(Server& server, const json& args) {
    QW_TRY(path, arg_path(args));
    QW_TRY(title, arg_str(args, "title"));
    return server.apply_edit(args, engine::RenameBookmark{std::move(path), std::string(title)});
}

Result<json> bookmark_delete(Server& server, const json& args) {
    QW_TRY(path, arg_path(args));
    return server.apply_edit(args, engine::DeleteBookmark{std::move(path)});
}

// The parent and position have the same defaults as in bookmark_add, so giving only the path moves
// the bookmark to the end under the empty parent path.
Result<json> bookmark_move(Server& server, const json& args) {
    QW_TRY(path, arg_path(args));
    QW_TRY(parent, opt_path(args, "parent"));
    QW_TRY(position, bookmark_position(args));
    return server.apply_edit(
        args, engine::MoveBookmark{std::move(path), parent.value_or(organize::BookmarkPath{}), position});
}

// The page is 0-based, as page_arg returns it, and goes into the edit unchanged.
Result<json> bookmark_set_page(Server& server, const json& args) {
    QW_TRY(path, arg_path(args));
    QW_TRY(page, server.page_arg(args));
    return server.apply_edit(args, engine::SetBookmarkDestination{std::move(path), page});
}

}  // namespace qw::automation
