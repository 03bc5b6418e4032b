// The Comments panel's list as derived from one state of the document and of the tab's search,
// filter and sort, kept between frames and derived again only when one of those changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comments/comment_list.hpp"

namespace qw::ui::comments_panel {

// One card of the list and the group header drawn above it, if one starts there.
struct ListedRow {
    const Comment* comment = nullptr;
    bool starts_group = false;
    std::string group;  // the header's text for Author, Type and Colour; empty for Page and Date
};

struct ListedView {
    explicit ListedView(std::vector<Comment> comments);
    ListedView(const ListedView&) = delete;
    ListedView& operator=(const ListedView&) = delete;

    // What it was derived from.
    engine::DocId doc = 0;
    std::uint64_t change_counter = 0;
    const render::AnnotationInfo* source = nullptr;
    std::size_t source_size = 0;
    std::optional<std::string> query;
    CommentFilter filter;
    SortKey sort = SortKey::Page;

    std::vector<Comment> list;  // the report's comments without links
    ReplyIndex replies;         // into `list`
    std::vector<ListedRow> rows;
    std::unordered_map<std::uint64_t, std::size_t> top_level_per_page;  // over the whole list

    std::size_t top_level_on(std::uint64_t page) const;
};

// The tab's list of the document's comments, derived again when the document's change counter or
// report, or the tab's search, filter or sort differ from what it was derived from.
const ListedView& listed_view(const engine::OpenDocument& doc, DocView& view);

}  // namespace qw::ui::comments_panel
