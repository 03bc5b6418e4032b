// The Bookmarks panel's rows as last laid out: the expanded tree flattened top to bottom with
// each row's height, kept until the outline, the width, the fonts or an expansion changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "quirewell/organize/outline.hpp"

namespace qw::render {
struct DocumentReport;
struct OutlineItem;
}  // namespace qw::render

namespace qw::ui::panels {

struct BookmarkRow {
    const render::OutlineItem* entry = nullptr;
    organize::BookmarkPath path;
    std::size_t siblings = 0;
    bool expanded = false;
    float advance = 0;  // the row's height and the spacing after it
};

struct BookmarkRows {
    std::vector<BookmarkRow> rows;
    // What they were laid out for.
    const render::DocumentReport* report = nullptr;
    const render::OutlineItem* outline = nullptr;
    std::size_t top_level = 0;
    std::uint64_t changes = 0, fonts = 0, expansion = 0;
    float width = 0;
    // The row whose context menu was open last frame: drawn wherever it lies.
    std::optional<organize::BookmarkPath> menu;
};

}  // namespace qw::ui::panels
