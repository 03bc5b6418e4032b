// The side panel's list bodies: search results, signatures, comparison differences and the
// bookmark tree, with the rules they follow and the bookmark requests' effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app.hpp"
#include "shell/side_panel.hpp"
#include "widgets/theme.hpp"
#include "core/panel_requests.hpp"

namespace qw::compare {
struct DiffRun;
}
namespace qw::render {
struct DocumentReport;
struct OutlineItem;
struct PageText;
}  // namespace qw::render
namespace qw::sign {
struct SignatureStatus;
}

namespace qw::ui::panels {

struct BookmarkRows;

// The search and compare lists walk at most this many entries per frame.
inline constexpr std::size_t kListRowCap = 2000;

// ---- search ----
// The words of `text` joined by single spaces.
std::string collapse_whitespace(std::string_view text);
// The summary line for `searched` of `page_count` pages searched.
std::string search_summary(const FindState& find, std::size_t searched, std::size_t page_count);
// Up to 36 characters either side of a hit and the hit itself, each with its white space collapsed.
struct HitContext {
    std::string before, match, after;
};
HitContext hit_context(const render::PageText& text, const FindHit& hit);
// "Whole words only" and "Case-sensitive"; a change empties the searched query.
void search_options_row(FindState& find);
// The Search body; without a find state it draws nothing.
void search_panel(DocView& view, std::size_t page_count);

// ---- signatures ----
// Signed entries first, then by revision; equal keys keep their order.
std::vector<const sign::SignatureStatus*> signature_order(std::span<const sign::SignatureStatus> entries);
// "Rev. {}: {} by {}" or "Unsigned signature field: {}".
std::string signature_title(const sign::SignatureStatus& entry);
struct StatusLook {
    std::string_view icon;
    theme::Colour colour;
};
StatusLook signature_look(const sign::SignatureStatus& entry);
// The "Validate all" button.
void validate_all_button(std::optional<SignatureRequest>& slot);
// A collapsible row header: chevron, status icon and title; true when clicked.
bool signature_row_header(bool expanded, std::string_view icon, theme::Colour colour, std::string_view title,
                          const theme::Palette& palette);
// "{}: {}" at 11.5 pt, wrapped.
void detail_line(std::string_view label, std::string_view value, const theme::Palette& palette);
void signature_details(const sign::SignatureStatus& entry, std::optional<SignatureRequest>& slot,
                       const theme::Palette& palette);
void no_signatures_notice(const theme::Palette& palette);
void signatures_panel(std::span<const sign::SignatureStatus> entries, std::vector<std::string>& expanded,
                      std::optional<SignatureRequest>& slot);


// ---- bookmarks ----
// What one frame hands every bookmark node.
struct BookmarkContext {
    std::optional<std::uint64_t> expand_depth;
    std::optional<std::pair<std::uint64_t, std::optional<std::array<float, 4>>>>* page = nullptr;
    std::optional<BookmarkRequest>* request = nullptr;
    std::optional<BookmarkRename>* rename = nullptr;
    std::uint64_t current_page = 0;
    bool page_changes_allowed = false;
    // The rows kept between frames (none: laid out each frame), and the document's change counter.
    std::shared_ptr<BookmarkRows>* rows = nullptr;
    std::uint64_t changes = 0;
};
// The context menu's entries that are enabled for a bookmark at `path` among `siblings`.
struct BookmarkMenu {
    bool move_up = false, move_down = false, indent = false, outdent = false;
};
BookmarkMenu bookmark_menu(const organize::BookmarkPath& path, std::size_t siblings);
// One context-menu entry: a click stores `request` in the slot and closes the menu.
void menu_request(std::optional<BookmarkRequest>& slot, const char* label, bool enabled, BookmarkRequest request);
// The tree of the report's bookmarks, the rows out of view stepped over.
void bookmarks_panel(const render::DocumentReport& report, BookmarkContext& context);

}  // namespace qw::ui::panels

namespace qw::ui::editing {
// Turns a bookmark request into rename mode or one bookmark edit on the active document.
void bookmark_action(App& app, const BookmarkRequest& request);
}  // namespace qw::ui::editing
