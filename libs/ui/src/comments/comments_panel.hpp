// The Comments side panel: its title-row menus, the list of comment cards, the card menu and the
// "Add a comment" field. Every change is an edit returned to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quirewell/engine/edit_op.hpp"
#include "core/app.hpp"
#include "comments/comment_list.hpp"
#include "comments/comment_view.hpp"
#include "widgets/theme.hpp"

namespace qw::ui::comments_panel {

// The page and the comment's rectangle that a click on a card asks the canvas to show.
using Jump = std::pair<std::uint64_t, std::optional<std::array<float, 4>>>;

// What the panel hands the cards of one frame.
struct Defaults {
    std::string_view author;
    std::span<const CommentToolStyle> styles;
};

// The anchor of a new note on the page: 44 pt from the right and 24 pt from the top as displayed,
// in page space; on a very small page it stays on the page.
std::array<double, 2> note_anchor(const render::PageInfo& page);
// The note "Add a comment" adds with the trimmed text; none for blank text or without pages.
std::optional<engine::AddComment> new_note(std::string_view text, std::span<const render::PageInfo> pages,
                                           std::uint64_t current_page, const Defaults& defaults);

// The title row's "More options" and "Filter comments" buttons; the chosen command id.
std::optional<std::string> sort_and_filter(std::span<const Comment> list, DocView& view, bool comments_hidden);
// The body: search field, "Add a comment", the cards. The edit of the frame, if any.
std::optional<engine::EditOp> show(const theme::Palette& palette, std::span<const render::PageInfo> pages,
                                   const ListedView& listed, DocView& view, const Defaults& defaults,
                                   bool can_comment, std::optional<Jump>& jump);

// The options menu: "Sort by" and the four commands.
void options_menu(SortKey& sort, bool comments_hidden, std::optional<std::string>& command);
// The filter menu's five sections and "Show all" while a list hides something.
void filter_menu(const FilterChoices& choices, CommentFilter& filter);

// The card menu's entries for one comment.
struct CardMenu {
    const Comment& comment;
    bool marked = false;
    std::string_view author;
    std::optional<engine::EditOp>& slot;
    PanelState& state;
    std::optional<CommentRef>& selected;
};
void card_menu(CardMenu menu);

// The comment's look becomes the default of its tool; the notice to show, or none when the
// comment has no tool kind.
std::optional<std::string> make_default(const Comment& comment, std::vector<CommentToolStyle>& styles);

// The comment's look becomes the saved look of its kind's tool.
void comment_appearance(App& app, std::uint64_t page, std::uint64_t index);

// After the side panel's edit (whether it was applied, none without one): typed text the engine
// refused goes back to its field; the make-default request of the active tab is carried out.
void finish_frame(App& app, std::optional<bool> edit_applied);

}  // namespace qw::ui::comments_panel
