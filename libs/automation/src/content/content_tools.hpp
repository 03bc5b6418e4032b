// Text boxes and images added to pages as page content: listing, adding, changing and deleting them.
// Their rectangles live in the page's view space, y up; arguments and results give them from the
// top-left of the displayed page, so only y is flipped with the displayed height.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "quirewell/automation/arguments.hpp"
#include "quirewell/automation/server.hpp"
#include "quirewell/edit/items.hpp"

namespace qw::automation::content {

// A loose list of exactly four numbers; absent or null: none; else "{key} must be 4 numbers".
Result<std::optional<Rect4>> opt_rect(const json& args, std::string_view key);

// size, font, bold, italic, color and align over `style`, each changing only its own part.
Result<void> read_text_style(const json& args, edit::TextItem& style);

// The item named by "page" and "index" (1-based on its page).
struct FoundItem {
    edit::Item item;
    std::size_t page = 0;   // 0-based
    std::size_t index = 0;  // 0-based on the page
    double height = 0;      // the page's displayed height
};
Result<FoundItem> find_item(Server& server, const json& args);

Result<json> content_list(Server& server, const json& args);
Result<json> page_add_text(Server& server, const json& args);
Result<json> page_add_image(Server& server, const json& args);
Result<json> content_update(Server& server, const json& args);
Result<json> content_delete(Server& server, const json& args);

}  // namespace qw::automation::content
